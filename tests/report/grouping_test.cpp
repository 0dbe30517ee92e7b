// Grouping: components of linked elements, and scan's duplicate groups.
#include "report/grouping.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "match_builder.h"

namespace velmora {
namespace {

// group_links finds the connected components of n elements. Groups are numbered in the order of
// each component's lowest element, so link order, self links and repeated links change nothing.
// With links 4-3 and 1-3, {1, 3, 4} becomes group 1, after {0}.
TEST(GroupLinks, ComponentsNumberedByLowestElement) {
  struct Case {
    const char* what;
    uint32_t n;
    std::vector<Link> links;
    std::vector<uint32_t> group_of;
  };
  const Case cases[] = {
      {"no elements", 0, {}, {}},
      {"no links: every element alone", 3, {}, {0, 1, 2}},
      {"one link", 3, {{2, 0}}, {0, 1, 0}},
      {"a chain joins through the middle", 5, {{4, 3}, {1, 3}}, {0, 1, 2, 1, 1}},
      {"link order does not change numbers", 5, {{1, 3}, {4, 3}}, {0, 1, 2, 1, 1}},
      {"self link and repeated link", 3, {{1, 1}, {0, 2}, {2, 0}}, {0, 1, 0}},
      {"two chains merged by a last link", 6, {{5, 4}, {0, 1}, {3, 2}, {4, 1}}, {0, 0, 1, 1, 0, 0}},
      {"long chain, links in reverse", 5, {{3, 4}, {2, 3}, {1, 2}, {0, 1}}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Grouping g = group_links(c.n, c.links);
    EXPECT_EQ(g.group_of, c.group_of) << c.what;
    // The expected count is the highest group number plus one, which holds because the numbers run
    // from 0 with no gaps.
    uint32_t count = c.group_of.empty() ? 0 : *std::max_element(c.group_of.begin(), c.group_of.end()) + 1;
    EXPECT_EQ(g.count, count) << c.what;
  }
}

using test::make_match;
using test::make_ref;

// Lists the units' keys in group order. Each key is the file, a colon and the start line.
std::vector<std::string> keys(const DuplicateGroup& g) {
  std::vector<std::string> out;
  for (const UnitRef& r : g.units) out.push_back(unit_key(r));
  return out;
}

// The links a-b and b-c chain into one group, which keeps the best score, 0.8. Units sort by file
// and then by line as a number, so a.py:5 comes before a.py:40.
TEST(DuplicateGroups, ChainsJoinIntoOneGroupWithTheBestScore) {
  UnitRef a = make_ref("b.py", 30, "a"), b = make_ref("a.py", 40, "b"), c = make_ref("a.py", 5, "c");
  std::vector<DuplicateGroup> g = duplicate_groups({make_match(a, b, 0.7), make_match(b, c, 0.8)});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].score, 0.8);
  EXPECT_EQ(keys(g[0]), (std::vector<std::string>{"a.py:5", "a.py:40", "b.py:30"}));
}

// Groups sort by score with the highest first. Equal scores keep the order in which they first
// appear in the matches.
TEST(DuplicateGroups, GroupsComeHighestScoreFirst) {
  std::vector<DuplicateGroup> g =
      duplicate_groups({make_match(make_ref("x.py", 1, "x"), make_ref("y.py", 1, "y"), 0.7),
                        make_match(make_ref("p.py", 1, "p"), make_ref("q.py", 1, "q"), 0.9),
                        make_match(make_ref("m.py", 1, "m"), make_ref("n.py", 1, "n"), 0.7)});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].score, 0.9);
  EXPECT_EQ(keys(g[1])[0], "x.py:1");  // equal scores: order of first appearance
  EXPECT_EQ(keys(g[2])[0], "m.py:1");
}

// f and f_again have the same file and start line, so they share a key and merge into one unit. A
// NaN match still links its units but never becomes the group's score, so 0.65 stands.
TEST(DuplicateGroups, UnitsStartingOnOneLineAreOneUnitAndNaNNeverWins) {
  std::vector<DuplicateGroup> g =
      duplicate_groups({make_match(make_ref("a.py", 1, "f"), make_ref("b.py", 1, "g"), std::nan("")),
                        make_match(make_ref("a.py", 1, "f_again", 4), make_ref("b.py", 1, "g"), 0.65)});
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].units.size(), 2u);
  EXPECT_EQ(g[0].units[0].name, "f");  // the first appearance of a key is kept
  EXPECT_EQ(g[0].score, 0.65);
}

TEST(DuplicateGroups, KeysKeepFileAndLineApart) {
  // "m.py1" line 2 and "m.py" line 12 run together as "m.py12" unless the
  // key separates file and line.
  std::vector<DuplicateGroup> g =
      duplicate_groups({make_match(make_ref("m.py1", 2, "f"), make_ref("x.py", 1, "g"), 0.7),
                        make_match(make_ref("m.py", 12, "h"), make_ref("y.py", 1, "k"), 0.6)});
  // The 0.7 group comes before the 0.6 group.
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(keys(g[0]), (std::vector<std::string>{"m.py1:2", "x.py:1"}));
  EXPECT_EQ(keys(g[1]), (std::vector<std::string>{"m.py:12", "y.py:1"}));
}

}  // namespace
}  // namespace velmora
