/*
 * Checks the unit-pair scorer. score and score_with take two Unit records and return a Scores
 * value with one field per signal, plus a combined value built from weights and a bias. Units are
 * built by hand with make_unit, and each case fills in only the inputs it needs, so a signal with
 * no inputs on either side must read zero rather than one. The tests also pin name_similarity,
 * which can lift the word-based name score with embedding agreement above a floor. They also pin
 * total_order_key, which turns a double into a sortable key.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "match/scoring.h"
#include "unit_builder.h"

using namespace velmora;
using velmora::test::make_unit;
using velmora::test::range_set;

namespace {

// Every signal input gets at least one entry, so comparing this unit with itself exercises each
// signal. The count-bearing fields hold value and count pairs.
Unit full_unit() {
  Unit u = make_unit("a.py", 1, "load_user");
  u.kgrams = {1, 2, 3};
  u.loose_kgrams = {4, 5};
  u.stmt_hashes = {{1, 2}, {7, 1}};
  u.shape_hashes = {{3, 3}};
  u.shape_seq = {3, 3, 3};
  u.kinds = {{1, 2}, {5, 1}};
  u.literals = {"0", "'x'"};
  u.api = {"get", "open"};
  u.callees = {"open"};
  u.name_words = {"load", "user"};
  return u;
}

// Compared with itself, every signal is exactly 1. kinds and combined are checked with a tolerance
// because they come from a cosine and a weighted sum, where rounding may miss 1 by a hair.
TEST(Scoring, IdentityGivesOneWhereInputsExist) {
  Unit u = full_unit();
  Scores s = score(u, u);
  for (double v : {s.structural, s.loose, s.containment, s.literals, s.api, s.name, s.callees,
                   s.stmt_exact, s.stmt_shape, s.stmt_lcs})
    EXPECT_EQ(v, 1.0);
  EXPECT_NEAR(s.kinds, 1.0, 1e-12);
  EXPECT_NEAR(s.combined, 1.0, 1e-12);
}

// Empty inputs count as no evidence, not as agreement. A combined of 0 also shows that this
// profile adds no bias when every signal is 0.
TEST(Scoring, IdentityGivesZeroWhereInputsAreEmpty) {
  Unit u = make_unit("a.py", 1);
  Scores s = score_with(u, u, profile_weights(Profile::Copies, 0.5));
  for (double v : {s.structural, s.loose, s.containment, s.kinds, s.literals, s.api, s.name,
                   s.callees, s.stmt_exact, s.stmt_shape, s.stmt_lcs, s.combined})
    EXPECT_EQ(v, 0.0);
}

// The name word sets are identical, so name is 1, and the kgrams are disjoint, so the other
// signals are 0. combined is then just the profile's name weight plus bias: 0.36 under Copies and
// 0.2 under Reimpl. Plain score gives the same 0.2.
TEST(Scoring, NameOnlyPairUnderEachProfile) {
  Unit a = make_unit("a.py", 1, "parse_header"), b = make_unit("b.py", 1, "parse_header");
  a.name_words = b.name_words = {"header", "parse"};
  a.kgrams = {1, 2};
  b.kgrams = {3, 4};
  EXPECT_EQ(score_with(a, b, profile_weights(Profile::Copies, 0.5)).combined, 0.36);
  EXPECT_EQ(score_with(a, b, profile_weights(Profile::Reimpl, 0.5)).combined, 0.2);
  EXPECT_EQ(score(a, b).combined, 0.2);
}

// Containment divides the shared kgrams by the smaller set (10 of 10 gives 1.0). Structural
// divides them by the union (10 of 100 gives 0.1).
TEST(Scoring, SmallInsideLargeIsContainedButNotStructurallyAlike) {
  Unit small = make_unit("a.py", 1), large = make_unit("b.py", 1);
  small.kgrams = range_set(10, 20);
  large.kgrams = range_set(0, 100);
  Scores s = score(small, large);
  EXPECT_EQ(s.containment, 1.0);
  EXPECT_EQ(s.structural, 0.1);
  // Two empty units give containment 0 rather than dividing 0 by 0.
  Unit none = make_unit("c.py", 1);
  EXPECT_EQ(score(none, none).containment, 0.0);
}

// Embedding is a shared pointer to a const float vector. This wraps a literal list into one.
Embedding vec(std::vector<float> v) { return std::make_shared<const std::vector<float>>(std::move(v)); }

// The name score is the larger of the word Jaccard and an embedding value. For a dot product d
// above the floor f, that value is (d - f) / (1 - f). With f = 0.5 and d = 0.75 this gives 0.25 /
// 0.5 = 0.5, which beats 1/3. A missing side, unequal lengths, a dot at or below the floor, or the
// NaN from f = 1 all leave the lexical score. A dot of 1.5 is clamped to 1.
TEST(Scoring, EmbeddingRaisesTheNameSignal) {
  Unit a = make_unit("a.py", 1, "pick_name"), b = make_unit("b.py", 1, "pick_label");
  a.name_words = {"name", "pick"};
  b.name_words = {"label", "pick"};  // word Jaccard 1/3
  // {name, pick} and {label, pick} share one word out of three distinct words.
  const double lex = 1.0 / 3.0;
  struct Case {
    Embedding ea, eb;
    double floor;
    double want;
  } cases[] = {
      {vec({1, 0}), vec({0.75f, 0.5f}), 0.5, 0.5},     // dot 0.75 → 0.5
      {vec({1, 0}), vec({0.5f, 0.5f}), 0.5, lex},      // at the floor: nothing added
      {vec({1, 0}), vec({0.25f, 0.5f}), 0.5, lex},     // below it: never lowers
      {vec({1, 0}), vec({1, 0}), 0.5, 1.0},            // identical
      {vec({1, 0}), nullptr, 0.5, lex},                // one side only
      {vec({1, 0}), vec({1, 0, 0}), 0.5, lex},         // lengths differ
      {vec({1, 0}), vec({1, 0}), 1.0, lex},            // 0/0 is not a number
      {vec({1, 0}), vec({1.5f, 0}), 0.5, 1.0},         // clamped to 1
  };
  for (const Case& c : cases) {
    a.embedding = c.ea;
    b.embedding = c.eb;
    // score is checked only in the 0.5-floor cases, because that is the floor it applies itself.
    if (c.floor == 0.5) {
      EXPECT_EQ(score(a, b).name, c.want);
    }
    // Both argument orders must agree, so the measure is symmetric.
    EXPECT_EQ(name_similarity(a, b, c.floor), c.want);
    EXPECT_EQ(name_similarity(b, a, c.floor), c.want);
  }
}

// combined is a plain weighted sum plus bias with no clamp to [0, 1]. With every signal at 1, a
// structural weight of -0.5 and a bias of -0.25 give -0.75. A default Weights with name set to 2
// gives 2.0, so every other default weight and the default bias add nothing.
TEST(Scoring, CombinedIsNotClamped) {
  Unit u = full_unit();
  Weights w;
  w.structural = -0.5;
  w.bias = -0.25;
  EXPECT_EQ(score_with(u, u, w).combined, -0.75);
  w = Weights{};
  w.name = 2;
  EXPECT_EQ(score_with(u, u, w).combined, 2.0);
}

// The keys must rise strictly in the listed order: negative NaN first, then -inf, with -0.0 below
// +0.0 and positive NaN last. This lets scores containing NaN or signed zeros sort in one fixed
// order.
TEST(Scoring, TotalOrderKeyOrdersSignedZerosAndNaN) {
  const double nan = std::nan("");
  std::vector<double> up = {-nan, -INFINITY, -1.0, -0.0, 0.0, 0.5, INFINITY, nan};
  for (size_t i = 0; i + 1 < up.size(); ++i)
    EXPECT_LT(total_order_key(up[i]), total_order_key(up[i + 1])) << i;
}

}  // namespace
