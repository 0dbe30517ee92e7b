#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "match/fragments.h"
#include "match_builder.h"

using namespace velmora;

namespace {

// A stream of `tokens` (codes) laid out `per_line` tokens to a line.
FileTokens stream(const std::string& file, std::vector<uint32_t> tokens, uint32_t per_line = 5) {
  FileTokens f;
  f.file = file;
  f.tokens = std::move(tokens);
  for (size_t i = 0; i < f.tokens.size(); ++i) f.lines.push_back(static_cast<uint32_t>(i / per_line + 1));
  return f;
}

// `n` distinct codes starting at `from` (never a break).
std::vector<uint32_t> run(uint32_t from, uint32_t n) {
  std::vector<uint32_t> out(n);
  std::iota(out.begin(), out.end(), from);
  return out;
}

std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Fragments, FindsMaximalCopiesAcrossAndWithinFiles) {
  const std::vector<uint32_t> block = run(1000, 80);  // 16 lines of 5 tokens
  std::vector<FileTokens> files = {
      stream("a", cat({run(1, 23), block, run(100, 40)})),
      stream("b", cat({run(200, 7), block, run(300, 12), block, run(400, 9)})),
  };
  std::vector<FragmentPair> found = find_fragments(files, {});
  // Every place pairs with the first one: a:23.. with b:7.. and with b:99..
  ASSERT_EQ(found.size(), 2u);
  struct Want {
    uint32_t fa, first_a, fb, first_b;
  } want[] = {{0, 23, 1, 7}, {0, 23, 1, 99}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].a.file, want[i].fa);
    EXPECT_EQ(found[i].a.first, want[i].first_a);
    EXPECT_EQ(found[i].b.file, want[i].fb);
    EXPECT_EQ(found[i].b.first, want[i].first_b);
    EXPECT_EQ(found[i].tokens, 80u);
    EXPECT_EQ(found[i].a.end - found[i].a.first, 80u);
  }
  EXPECT_EQ(found[0].a.start_line, 23u / 5 + 1);
  EXPECT_EQ(found[0].a.end_line, (23u + 79) / 5 + 1);
}

TEST(Fragments, RenamedCopyStillMatchesButChangedShapeSplitsIt) {
  // Codes are already normalised: a renamed identifier is the same code. A
  // changed token in the middle splits the copy into two shorter runs.
  const std::vector<uint32_t> block = run(1000, 120);
  std::vector<uint32_t> changed = block;
  changed[60] = 7;
  std::vector<FileTokens> files = {stream("a", block), stream("b", changed)};
  std::vector<FragmentPair> found = find_fragments(files, {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].tokens, 60u);
  EXPECT_EQ(found[1].tokens, 59u);
  EXPECT_EQ(found[1].a.first, 61u);
}

TEST(Fragments, ShortRegionsAreLeftOut) {
  struct Case {
    const char* name;
    uint32_t length, per_line, min_lines;
    bool found;
  } cases[] = {
      {"49 tokens", 49, 2, 10, false},
      {"50 tokens over 25 lines", 50, 2, 10, true},
      {"60 tokens on 6 lines", 60, 10, 10, false},
      {"60 tokens on 6 lines, 6 asked", 60, 10, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> block = run(1000, c.length);
    std::vector<FileTokens> files = {stream("a", cat({run(1, 10), block, run(50, 10)}), c.per_line),
                                     stream("b", cat({run(70, 10), block, run(90, 10)}), c.per_line)};
    FragmentParams params;
    params.min_lines = c.min_lines;
    EXPECT_EQ(find_fragments(files, params).size(), c.found ? 1u : 0u);
  }
}

TEST(Fragments, ARunShiftedAgainstItselfIsNoPair) {
  // A list: the same three tokens a line, 40 lines. Shifted by a line it
  // equals itself; its halves are equal too, but a run that repeats a few
  // tokens over and over is no copied code.
  std::vector<uint32_t> list;
  for (int i = 0; i < 40; ++i) list.insert(list.end(), {11, 12, 13});
  std::vector<FileTokens> files = {stream("a", cat({run(1, 5), list, run(100, 5)}), 3)};
  EXPECT_TRUE(find_fragments(files, {}).empty());
  // Two such lists in two files (enum members, say) are no copy either.
  files.push_back(stream("b", cat({run(200, 5), list, run(300, 5)}), 3));
  EXPECT_TRUE(find_fragments(files, {}).empty());
}

TEST(Fragments, OneFileCopiesThatDoNotOverlapArePaired) {
  // Two copies in a row: the block against itself shifted by its own length.
  const std::vector<uint32_t> block = run(1000, 60);
  std::vector<FileTokens> files = {stream("a", cat({run(1, 5), block, block, run(100, 5)}))};
  std::vector<FragmentPair> found = find_fragments(files, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].a.first, 5u);
  EXPECT_EQ(found[0].b.first, 65u);
  EXPECT_EQ(found[0].tokens, 60u);
}

TEST(Fragments, BreaksStopARegion) {
  std::vector<uint32_t> block = run(1000, 80);
  std::vector<uint32_t> broken = block;
  broken[40] = kBreak;
  std::vector<uint32_t> other = block;
  other[40] = kBreak;
  std::vector<FileTokens> files = {stream("a", broken), stream("b", other)};
  // Both halves are shorter than 50 tokens; the breaks never match.
  EXPECT_TRUE(find_fragments(files, {}).empty());
}

TEST(Fragments, UnitPairsExplainTheRegionsInsideThem) {
  const std::vector<uint32_t> block = run(1000, 100);  // 20 lines of 5 tokens
  std::vector<FileTokens> files = {stream("a.py", block), stream("b.py", block)};
  struct Case {
    const char* name;
    uint32_t a_start, a_end, b_start, b_end;
    bool kept;
  } cases[] = {
      {"pair covers both regions", 1, 20, 1, 20, false},
      {"pair covers half, the rest is 10 lines", 1, 10, 1, 10, true},
      {"pair covers all but 5 lines", 1, 15, 1, 15, false},
      {"pair of other lines", 1, 20, 30, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FragmentPair> found = find_fragments(files, {});
    ASSERT_EQ(found.size(), 1u);
    Match m = test::make_match(test::make_ref("b.py", c.b_start, "f", c.b_end),
                               test::make_ref("a.py", c.a_start, "g", c.a_end), 0.9);
    drop_explained(found, files, {m}, {});
    EXPECT_EQ(found.size(), c.kept ? 1u : 0u);
  }
}

TEST(Fragments, ARecurringWindowPairsWithItsFirstPlaceOnly) {
  // Five copies: each is paired with the first, so the pairs stay linear.
  const std::vector<uint32_t> block = run(1000, 60);
  std::vector<FileTokens> files;
  for (int i = 0; i < 5; ++i) files.push_back(stream("f" + std::to_string(i), cat({run(10 * i + 1, 3), block})));
  std::vector<FragmentPair> found = find_fragments(files, {});
  ASSERT_EQ(found.size(), 4u);
  for (const FragmentPair& p : found) EXPECT_EQ(p.a.file, 0u);
}

}  // namespace
