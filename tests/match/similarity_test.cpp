/*
 * Pins the similarity measures: multiset_dice over value-count lists, lcs_ratio and lcs_length
 * over hash sequences, and cosine over kind-count lists. Each table case runs in both argument
 * orders, so every measure must be symmetric, and empty input must give 0. lcs_length is also
 * compared with a plain quadratic table on random short sequences.
 */
#include <random>

#include <gtest/gtest.h>

#include "match/similarity.h"

using namespace velmora;

namespace {

using Counts = std::vector<std::pair<uint64_t, uint32_t>>;
using Seq = std::vector<uint64_t>;

// Dice is twice the sum of the per-value minimum counts over the total count. For {x:2, y:1}
// against {x:1, z:3}, the shared count is 1 and the total is 7, giving 2/7. For {x:3} against
// {x:1}, it is 2·1/4 = 0.5.
TEST(Similarity, MultisetDiceCases) {
  enum : uint64_t { x = 1, y = 2, z = 3 };
  struct Case {
    Counts a, b;
    double want;
  } cases[] = {
      {{{x, 2}, {y, 1}}, {{x, 1}, {z, 3}}, 2.0 / 7.0},
      {{}, {}, 0.0},
      {{}, {{x, 1}}, 0.0},
      {{{x, 1}, {y, 4}}, {{x, 1}, {y, 4}}, 1.0},
      {{{x, 3}}, {{x, 1}}, 0.5},
      {{{x, 1}}, {{y, 1}}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(multiset_dice(c.a, c.b), c.want);
    EXPECT_EQ(multiset_dice(c.b, c.a), c.want);
  }
}

// The ratio is 2·LCS / (|a| + |b|). For pqr against pr, that is 4/5 = 0.8. For xy against yx, the
// LCS is 1, giving 2/4.
TEST(Similarity, LcsRatioCases) {
  enum : uint64_t { p = 1, q = 2, r = 3, x = 4, y = 5 };
  struct Case {
    Seq a, b;
    double want;
  } cases[] = {
      {{p, q, r}, {p, r}, 0.8},
      {{x, y}, {y, x}, 0.5},
      {{x, x, x}, {x}, 0.5},
      {{}, {x}, 0.0},
      {{}, {}, 0.0},
      {{p, q, r, x}, {p, q, r, x}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lcs_ratio(c.a, c.b), c.want);
    EXPECT_EQ(lcs_ratio(c.b, c.a), c.want);
  }
}

// The textbook programme over the whole sequences, without the shortcuts.
size_t plain_lcs(const Seq& a, const Seq& b) {
  // t[i][j] holds the LCS of the first i items of a and the first j items of b. Row and column 0
  // stand for an empty prefix.
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j)
      t[i + 1][j + 1] = a[i] == b[j] ? t[i][j] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  return t[a.size()][b.size()];
}

// The fixed seed makes every run the same. Lengths under 12 and alphabets of 1 to 4 values force
// many repeats and ties.
TEST(Similarity, LcsLengthAgreesWithPlainProgramme) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 2000; ++round) {
    Seq a(rng() % 12), b(rng() % 12);
    uint64_t alphabet = 1 + rng() % 4;
    for (auto& v : a) v = rng() % alphabet;
    for (auto& v : b) v = rng() % alphabet;
    // On every third round, b is a copy of a with a 9 inserted, a value the alphabet never yields.
    // The LCS is then exactly |a|, which tests near-identical pairs, where the shortcuts matter
    // most.
    if (round % 3 == 0) b = a, b.insert(b.begin() + static_cast<long>(rng() % (b.size() + 1)), 9);
    ASSERT_EQ(lcs_length(a, b), plain_lcs(a, b)) << round;
  }
}

// For {1:3, 2:4} against {1:3}, the cosine is 9 / (5·3) = 0.6.
TEST(Similarity, CosineCases) {
  using Kinds = std::vector<std::pair<uint16_t, uint32_t>>;
  struct Case {
    Kinds a, b;
    double want;
  } cases[] = {
      {{{1, 1}}, {{2, 1}}, 0.0},
      {{{1, 1}, {2, 1}}, {{1, 2}, {2, 2}}, 1.0},
      {{}, {{1, 3}}, 0.0},
      {{{1, 3}, {2, 4}}, {{1, 3}}, 0.6},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cosine(c.a, c.b), c.want, 1e-12);
    EXPECT_EQ(cosine(c.a, c.b), cosine(c.b, c.a));
  }
}

}  // namespace
