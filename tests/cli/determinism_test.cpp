// Output never depends on scheduling: the same command over the examples
// gives the same bytes when run again and when the worker pool is capped at
// one or two threads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

using namespace velmora::test;

namespace {

using Envs = std::vector<std::vector<std::string>>;
const Envs kDefaultTwiceThenOneAndTwo = {{}, {}, {"VELMORA_THREADS=1"}, {"VELMORA_THREADS=2"}};

// Runs `args` from the repository root once per environment; all runs must
// succeed with the same output, byte for byte.
void expect_stable(const std::vector<std::string>& args, const Envs& envs = kDefaultTwiceThenOneAndTwo) {
  std::string first;
  for (size_t i = 0; i < envs.size(); ++i) {
    RunResult r = run_velmora(args, "", VELMORA_SOURCE_DIR, envs[i]);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    if (i == 0) {
      ASSERT_GT(r.out.size(), 1000u) << "too little output to compare: " << r.out;
      first = r.out;
    } else {
      EXPECT_EQ(r.out, first) << "run " << i << (envs[i].empty() ? "" : " with " + envs[i][0]);
    }
  }
}

TEST(Determinism, ScanJsonOverAllExamples) {
  expect_stable({"scan", "--json", "--threshold", "0.4", "examples"});
}

TEST(Determinism, ScanGroupsOverSeveralFolders) {
  expect_stable({"scan", "--threshold", "0.4", "examples/sample-repo", "examples/negatives", "examples/reimpl"});
}

TEST(Determinism, Review) {
  expect_stable({"review", "--max-groups", "100", "examples"});
}

// The threshold sweep over the negatives runs on the worker pool. The
// command is the slowest of the three, so the second default run is left out.
TEST(Determinism, BenchWithNegatives) {
  expect_stable({"bench", "--dataset", "examples/dataset", "--negatives", "examples/negatives"},
                {{}, {"VELMORA_THREADS=1"}, {"VELMORA_THREADS=2"}});
}

}  // namespace
