// Search settings from the options of each matching command.
#include "cli/match_params.h"

#include <gtest/gtest.h>

#include "cli/args.h"
#include "cli/review.h"

namespace velmora {
namespace {

// Each field of the built parameters is compared with the expected value. skip_boilerplate is
// expected to be true for every command, since no argument here sets it.
void expect_params(const MatchParams& p, double threshold, uint64_t min_tokens, double min_name, uint32_t min_lines,
                   bool skip_tests, uint64_t top_k, const Weights& weights) {
  EXPECT_EQ(p.threshold, threshold);
  EXPECT_EQ(p.min_tokens, min_tokens);
  EXPECT_EQ(p.min_name, min_name);
  EXPECT_EQ(p.min_lines, min_lines);
  EXPECT_EQ(p.skip_tests, skip_tests);
  EXPECT_EQ(p.top_k, top_k);
  EXPECT_TRUE(p.skip_boilerplate);
  EXPECT_EQ(p.weights.name, weights.name);
  EXPECT_EQ(p.weights.structural, weights.structural);
  EXPECT_EQ(p.weights.embed_floor, weights.embed_floor);
}

TEST(MatchParams, ScanPassesEveryOption) {
  ScanArgs a;
  a.threshold = 0.7;
  a.min_tokens = 30;
  a.min_name = 0.0;
  a.min_lines = 2;
  a.skip_tests = true;
  // Weights come from profile_weights and are passed in unchanged; match_params must copy name,
  // structural and embed_floor as given.
  const Weights w = profile_weights(Profile::Reimpl, 0.25);
  // The third argument to match_params becomes top_k, here 3.
  expect_params(match_params(a, w, 3), 0.7, 30, 0.0, 2, true, 3, w);
}

TEST(MatchParams, DiffSearchesTests) {
  DiffArgs a;
  a.threshold = 0.5;
  a.min_tokens = 12;
  a.min_name = 0.1;
  a.min_lines = 9;
  const Weights w = profile_weights(Profile::Copies, 0.5);
  // skip_tests is expected false, since DiffArgs sets none here.
  expect_params(match_params(a, w, 3), 0.5, 12, 0.1, 9, false, 3, w);
}

TEST(MatchParams, ReviewKeepsTheDefaultTokenMinimum) {
  review::Options o;
  o.threshold = 0.45;
  o.min_name = 0.3;
  o.min_lines = 4;
  o.skip_tests = true;
  o.weights = profile_weights(Profile::Copies, 0.6);
  // Options sets no token minimum, yet 8 is expected: review always uses that default.
  expect_params(match_params(o, o.weights, 4), 0.45, 8, 0.3, 4, true, 4, o.weights);
}

}  // namespace
}  // namespace velmora
