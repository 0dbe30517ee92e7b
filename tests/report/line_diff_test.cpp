// The line diff on its own: edit scripts, ratios and hunk grouping.
#include "report/line_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

std::vector<std::string_view> chars(const char* s) {
  std::vector<std::string_view> out;
  for (const char* p = s; *p; ++p) out.emplace_back(p, 1);
  return out;
}

DiffOp eq(size_t o, size_t n, size_t len) { return {DiffTag::Equal, o, len, n, len}; }
DiffOp del(size_t o, size_t n, size_t len) { return {DiffTag::Delete, o, len, n, 0}; }
DiffOp ins(size_t o, size_t n, size_t len) { return {DiffTag::Insert, o, 0, n, len}; }
DiffOp rep(size_t o, size_t ol, size_t n, size_t nl) { return {DiffTag::Replace, o, ol, n, nl}; }

struct Case {
  const char* old_text;  // one line per character
  const char* new_text;
  std::vector<DiffOp> ops;
  float ratio;
};

TEST(LineDiff, EditScriptsAndRatios) {
  const std::vector<Case> cases = {
      {"", "", {}, 1.0f},
      {"", "ab", {ins(0, 0, 2)}, 0.0f},
      {"ab", "", {del(0, 0, 2)}, 0.0f},
      {"abc", "abc", {eq(0, 0, 3)}, 1.0f},
      {"a", "b", {rep(0, 1, 0, 1)}, 0.0f},
      {"abc", "axc", {eq(0, 0, 1), rep(1, 1, 1, 1), eq(2, 2, 1)}, 4.0f / 6.0f},
      {"ac", "abc", {eq(0, 0, 1), ins(1, 1, 1), eq(1, 2, 1)}, 0.8f},
      {"abc", "ac", {eq(0, 0, 1), del(1, 1, 1), eq(2, 1, 1)}, 0.8f},
      // Two scripts of two edits: the middle snake meets on the second line.
      {"ab", "ba", {ins(0, 0, 1), eq(0, 1, 1), del(1, 2, 1)}, 0.5f},
      // The textbook example: five edits.
      {"abcabba",
       "cbabac",
       {del(0, 0, 2), eq(2, 0, 1), del(3, 1, 1), eq(4, 1, 1), ins(5, 2, 1), eq(5, 3, 2), ins(7, 5, 1)},
       8.0f / 13.0f},
      // A block that could sit in several places ends as low as it can.
      {"abc", "abbc", {eq(0, 0, 2), ins(2, 2, 1), eq(2, 3, 1)}, 6.0f / 7.0f},
      {"abbaa", "aabba", {eq(0, 0, 1), ins(1, 1, 1), eq(1, 2, 3), del(4, 5, 1)}, 0.8f},
      // Sliding lets blocks meet and merge: two insertions become one.
      {"baab", "abbba", {del(0, 0, 2), eq(2, 0, 2), ins(4, 2, 3)}, 4.0f / 9.0f},
      {"xaby", "ab", {del(0, 0, 1), eq(1, 0, 2), del(3, 2, 1)}, 4.0f / 6.0f},
  };
  for (const Case& c : cases) {
    auto a = chars(c.old_text), b = chars(c.new_text);
    auto ops = diff_lines(a, b);
    EXPECT_EQ(ops, c.ops) << c.old_text << " -> " << c.new_text;
    EXPECT_EQ(diff_ratio(ops, a.size(), b.size()), c.ratio) << c.old_text << " -> " << c.new_text;
  }
}

// Every script must replay the old side into the new one and be no longer than
// the edit distance the LCS gives.
TEST(LineDiff, ScriptsReplayAndAreShortest) {
  const std::vector<std::pair<const char*, const char*>> pairs = {
      {"abcdefgh", "axcyefzh"}, {"aaaa", "aa"},          {"abab", "baba"},          {"qwerty", "ytrewq"},
      {"aabbcc", "abcabc"},     {"bbbabaaab", "aabb"}, {"baa", "abbbbacb"}, {"bcabcbbbc", "bbbbaccac"}};
  for (auto [o, n] : pairs) {
    auto a = chars(o), b = chars(n);
    auto ops = diff_lines(a, b);
    std::string replay;
    size_t edits = 0, oi = 0, ni = 0;
    for (const DiffOp& op : ops) {
      EXPECT_EQ(op.old_index, oi);
      EXPECT_EQ(op.new_index, ni);
      for (size_t k = 0; k < op.new_len; ++k) replay += std::string(b[op.new_index + k]);
      if (op.tag == DiffTag::Equal)
        for (size_t k = 0; k < op.old_len; ++k) EXPECT_EQ(a[op.old_index + k], b[op.new_index + k]);
      else
        edits += op.old_len + op.new_len;
      oi += op.old_len;
      ni += op.new_len;
    }
    EXPECT_EQ(replay, n);
    EXPECT_EQ(oi, a.size());
    // LCS by dynamic programming.
    std::vector<std::vector<size_t>> l(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
      for (size_t j = b.size(); j-- > 0;)
        l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    EXPECT_EQ(edits, a.size() + b.size() - 2 * l[0][0]) << o << " -> " << n;
  }
}

// Units with nothing in common but their first and last lines: the common
// head and tail stay, everything between becomes one replacement.
TEST(LineDiff, HugeEditDistancesStayBounded) {
  std::vector<std::string> old_text, new_text;
  for (int i = 0; i < 4000; ++i) old_text.push_back("old " + std::to_string(i));
  for (int i = 0; i < 4000; ++i) new_text.push_back("new " + std::to_string(i));
  old_text.front() = new_text.front() = "head";
  old_text.back() = new_text.back() = "tail";
  std::vector<std::string_view> a(old_text.begin(), old_text.end()), b(new_text.begin(), new_text.end());
  EXPECT_EQ(diff_lines(a, b), (std::vector<DiffOp>{eq(0, 0, 1), rep(1, 3998, 1, 3998), eq(3999, 3999, 1)}));
}

TEST(LineDiff, HunksKeepOneLineOfContext) {
  // One change in the middle of ten lines.
  EXPECT_EQ(group_hunks({eq(0, 0, 4), rep(4, 1, 4, 1), eq(5, 5, 5)}, 1),
            (std::vector<std::vector<DiffOp>>{{eq(3, 3, 1), rep(4, 1, 4, 1), eq(5, 5, 1)}}));
  // Four unchanged lines between two changes split them.
  EXPECT_EQ(group_hunks({rep(0, 1, 0, 1), eq(1, 1, 4), del(5, 5, 1)}, 1),
            (std::vector<std::vector<DiffOp>>{{rep(0, 1, 0, 1), eq(1, 1, 1)}, {eq(4, 4, 1), del(5, 5, 1)}}));
  // Two unchanged lines do not.
  EXPECT_EQ(group_hunks({ins(0, 0, 1), eq(0, 1, 2), ins(2, 3, 1)}, 1),
            (std::vector<std::vector<DiffOp>>{{ins(0, 0, 1), eq(0, 1, 2), ins(2, 3, 1)}}));
  // Nothing changed: no hunk at all.
  EXPECT_TRUE(group_hunks({eq(0, 0, 7)}, 1).empty());
  EXPECT_TRUE(group_hunks({}, 1).empty());
}

}  // namespace
}  // namespace velmora
