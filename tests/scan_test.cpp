/*
 * Exercises `group_pairs` and `render_scan`. `group_pairs` merges scored pairs of units into
 * groups that are linked through shared units. `render_scan` prints matches as text or JSON,
 * either pair by pair or group by group. The expected outputs pin exact bytes: score rounding,
 * unit ordering, headers and empty results.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cli/scan.h"

using namespace velmora;

namespace {

// With `end` left at 0 the unit spans ten lines. For example, start 1 gives 1-10 and start 50
// gives 50-59, as the group output below expects.
UnitRef ref(const std::string& file, uint32_t start, const std::string& name, uint32_t end = 0) {
  return {file, name, "function", start, end ? end : start + 9};
}

// Only the combined score is set; every other score keeps its default, which the JSON output
// prints as 0.0.
Match pair(UnitRef q, UnitRef c, double combined) {
  Match m;
  m.query = std::move(q);
  m.candidate = std::move(c);
  m.scores.combined = combined;
  return m;
}

// Keys take the form "file:start_line", so two refs with the same file and start line map to one
// key.
std::vector<std::string> keys(const Group& g) {
  std::vector<std::string> out;
  for (const UnitRef& r : g.units) out.push_back(unit_key(r));
  return out;
}

// The pairs share `b`, so all three units form one group. The group score is the larger pair
// score, 0.8. Units are sorted by file, then by numeric start, which puts a.py:5 before a.py:40.
TEST(GroupPairs, ChainsJoinIntoOneGroupWithTheBestScore) {
  UnitRef a = ref("b.py", 30, "a"), b = ref("a.py", 40, "b"), c = ref("a.py", 5, "c");
  std::vector<Group> g = group_pairs({pair(a, b, 0.7), pair(b, c, 0.8)});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].score, 0.8);
  EXPECT_EQ(keys(g[0]), (std::vector<std::string>{"a.py:5", "a.py:40", "b.py:30"}));
}

TEST(GroupPairs, GroupsComeHighestScoreFirst) {
  std::vector<Group> g = group_pairs({pair(ref("x.py", 1, "x"), ref("y.py", 1, "y"), 0.7),
                                      pair(ref("p.py", 1, "p"), ref("q.py", 1, "q"), 0.9),
                                      pair(ref("m.py", 1, "m"), ref("n.py", 1, "n"), 0.7)});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].score, 0.9);
  // Both 0.7 groups tie, so they keep the order in which their pairs arrived.
  EXPECT_EQ(keys(g[1])[0], "x.py:1");  // equal scores: order of first appearance
  EXPECT_EQ(keys(g[2])[0], "m.py:1");
}

// "f" and "f_again" both start at a.py:1, so they count as one unit. The NaN score of the first
// pair does not become the group score; 0.65 does.
TEST(GroupPairs, UnitsStartingOnOneLineAreOneUnitAndNaNNeverWins) {
  std::vector<Group> g = group_pairs({pair(ref("a.py", 1, "f"), ref("b.py", 1, "g"), std::nan("")),
                                      pair(ref("a.py", 1, "f_again", 4), ref("b.py", 1, "g"), 0.65)});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].units.size(), 2u);
  EXPECT_EQ(g[0].units[0].name, "f");  // the first appearance of a key is kept
  EXPECT_EQ(g[0].score, 0.65);
}

// A small result rendered in every mode, byte for byte.
std::vector<Match> sample_matches() {
  // The two pairs are chained through pkg/b.py:20, so in group mode they become one three-unit
  // group.
  Match m = pair(ref("pkg/a.py", 3, "load", 12), ref("pkg/b.py", 20, "load_all", 31), 0.666);
  m.scores.structural = 0.5;
  m.scores.name = 1.0;
  return {m, pair(ref("pkg/b.py", 20, "load_all", 31), ref("pkg/c.py", 1, "load", 9), 0.6)};
}

// Scores print with two decimals, so 0.666 becomes 0.67. The unit count in the header is the 7
// passed in, not a count of the matches.
TEST(ScanOutput, PairsText) {
  ScanArgs args;
  args.pairs_out = true;
  args.threshold = 0.45;
  EXPECT_EQ(render_scan(args, 7, sample_matches()),
            "7 units scanned, 2 similar pairs (>= 0.45)\n"
            "0.67  pkg/a.py:3-12 load  ~  pkg/b.py:20-31 load_all\n"
            "0.60  pkg/b.py:20-31 load_all  ~  pkg/c.py:1-9 load\n");
}

// The threshold of 1.0 only appears in the header as "score >= 1": the 0.5 pair is still shown. "3
// pairs" counts the input matches across both groups.
TEST(ScanOutput, GroupsText) {
  ScanArgs args;
  args.threshold = 1.0;
  std::vector<Match> ms = sample_matches();
  ms.push_back(pair(ref("z.py", 1, "zed"), ref("z.py", 50, "zed"), 0.5));
  EXPECT_EQ(render_scan(args, 7, ms),
            "7 units scanned, 2 duplicate groups (3 pairs, score >= 1)\n"
            "\ngroup 1 \u2014 3 units, best score 0.67\n"
            "  pkg/a.py:3-12  function load\n"
            "  pkg/b.py:20-31  function load_all\n"
            "  pkg/c.py:1-9  function load\n"
            "\ngroup 2 \u2014 2 units, best score 0.50\n"
            "  z.py:1-10  function zed\n"
            "  z.py:50-59  function zed\n");
  // With no matches the header line is still printed.
  EXPECT_EQ(render_scan(args, 0, {}), "0 units scanned, 0 duplicate groups (0 pairs, score >= 1)\n");
}

// Unlike the text output, JSON prints the score unrounded (0.666). All twelve score fields appear
// in a fixed order.
TEST(ScanOutput, PairsJson) {
  ScanArgs args;
  args.pairs_out = args.json = true;
  std::vector<Match> ms = sample_matches();
  ms.resize(1);
  EXPECT_EQ(render_scan(args, 7, ms), R"([
  {
    "query": {
      "file": "pkg/a.py",
      "name": "load",
      "kind": "function",
      "start_line": 3,
      "end_line": 12
    },
    "candidate": {
      "file": "pkg/b.py",
      "name": "load_all",
      "kind": "function",
      "start_line": 20,
      "end_line": 31
    },
    "scores": {
      "structural": 0.5,
      "loose": 0.0,
      "containment": 0.0,
      "kinds": 0.0,
      "literals": 0.0,
      "api": 0.0,
      "name": 1.0,
      "callees": 0.0,
      "stmt_exact": 0.0,
      "stmt_shape": 0.0,
      "stmt_lcs": 0.0,
      "combined": 0.666
    }
  }
]
)");
  // Empty input gives an empty JSON array followed by a newline.
  EXPECT_EQ(render_scan(args, 0, {}), "[]\n");
}

// The query is b.py, yet a.py is listed first, because units within a group are sorted.
TEST(ScanOutput, GroupsJson) {
  ScanArgs args;
  args.json = true;
  std::vector<Match> ms = {pair(ref("b.py", 2, "g", 5), ref("a.py", 1, "f", 4), 0.75)};
  EXPECT_EQ(render_scan(args, 2, ms), R"([
  {
    "score": 0.75,
    "units": [
      {
        "file": "a.py",
        "name": "f",
        "kind": "function",
        "start_line": 1,
        "end_line": 4
      },
      {
        "file": "b.py",
        "name": "g",
        "kind": "function",
        "start_line": 2,
        "end_line": 5
      }
    ]
  }
]
)");
}

}  // namespace
