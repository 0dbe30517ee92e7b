// The scan/review HTML page: duplicated-line counts, the folder map, the
// group order, the closest pair's diff marks, and hostile text kept as text.
#include <gtest/gtest.h>

#include <cmath>

#include "report/html_page.h"
#include "report/svg.h"
#include "support.h"

namespace velmora {
namespace {

// lines stays nullopt unless given, and the page treats that as unreadable source.
PageMember member(std::string file, uint32_t start, uint32_t end, std::vector<std::string> lines = {}) {
  PageMember m{std::move(file), "function", "f", start, end, std::nullopt};
  if (!lines.empty()) m.lines = std::move(lines);
  return m;
}

TEST(HtmlPage, DuplicatedLinesCountEachLineOnce) {
  struct Case {
    const char* what;
    std::vector<PageMember> members;
    uint64_t lines;
  } cases[] = {
      {"two files", {member("a.py", 1, 10), member("b.py", 5, 14)}, 20},
      {"nested in one file", {member("a.py", 1, 30), member("a.py", 10, 20)}, 30},
      {"overlapping in one file", {member("a.py", 1, 10), member("a.py", 8, 12)}, 12},
      {"touching ranges", {member("a.py", 1, 5), member("a.py", 6, 9)}, 9},
      {"same range twice", {member("a.py", 3, 4), member("a.py", 3, 4)}, 2},
      {"line zero starts at one", {member("a.py", 0, 3)}, 3},
      {"end before start is one line", {member("a.py", 7, 2)}, 1},
      {"none", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(duplicated_lines(c.members), c.lines) << c.what;
}

// The folder is the text before the last slash. It is "." when there is no slash and "/" for a
// file at the root. A doubled slash leaves the inner slash on the folder.
TEST(HtmlPage, FolderOfAShownFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.py", "."}, {"pkg/a.py", "pkg"}, {"pkg/sub/a.ts", "pkg/sub"}, {"/abs/x.py", "/abs"}, {"/x.py", "/"},
      {"pkgs/a//x.py", "pkgs/a/"},
  };
  for (const auto& [file, folder] : cases) EXPECT_EQ(folder_of(file), folder) << file;
}

// Folders are ranked by summed duplicated lines: y gets 5 + 40 + 40 = 85, x gets 5 + 5 = 10, and z
// gets 5. Groups are ordered by their own line count. Equal counts keep their input order, even
// though group 2 has a score set.
TEST(HtmlPage, FoldersAndGroupsMostDuplicatedFirst) {
  std::vector<PageGroup> groups(3);
  groups[0].members = {member("x/a.py", 1, 5), member("y/b.py", 1, 5)};     // 10 lines
  groups[1].members = {member("y/c.py", 1, 40), member("y/d.py", 1, 40)};   // 80 lines
  groups[2].members = {member("x/e.py", 1, 5), member("z/f.py", 1, 5)};     // 10 lines, ties with group 0
  groups[2].score = 0.5;
  std::vector<FolderLines> folders = folder_lines(groups);
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].folder, "y");
  EXPECT_EQ(folders[0].lines, 85u);
  EXPECT_EQ(folders[1].folder, "x");
  EXPECT_EQ(folders[1].lines, 10u);
  EXPECT_EQ(folders[2].folder, "z");

  std::vector<PageGroup> ordered = page_order(groups);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].members[0].file, "y/c.py");
  EXPECT_EQ(ordered[1].members[0].file, "x/a.py");  // equal counts keep their order
  EXPECT_EQ(ordered[2].members[0].file, "x/e.py");
}

PageGroup diff_group() {
  PageGroup g;
  g.score = 0.9;
  g.members = {member("a/one.py", 1, 4, {"def f(x):", "    y = x + 1", "    z = y * 2", "    return z"}),
               member("b/two.py", 10, 13, {"def f(x):", "    y = x + 2", "    z = y * 2", "    return z   "}),
               member("c/three.py", 1, 2)};  // source not readable
  g.first = 1;  // the closest pair is not the first two members
  g.second = 0;
  g.signals.combined = 0.9;
  return g;
}

// Three of the four lines are equal, giving 75%. The deleted line carries b/two.py's number 11
// (start 10 plus 1), and the inserted line carries a/one.py's number 2. So the first member of the
// pair is shown as the old side.
TEST(HtmlPage, ClosestPairSideBySideWithItsChangedLinesMarked) {
  std::string page = html_page(PageSummary{"scan", 3, 2, std::nullopt, {{"threshold", "0.6"}}}, {diff_group()});
  // One changed line on each side; trailing white space is no change.
  EXPECT_EQ(test::count_of(page, "<div class=\"l del\">"), 1u);
  EXPECT_EQ(test::count_of(page, "<div class=\"l ins\">"), 1u);
  EXPECT_NE(page.find("<div class=\"l del\"><span class=\"no\">11</span><span class=\"t\">    y = x + 2</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"l ins\"><span class=\"no\">2</span><span class=\"t\">    y = x + 1</span>"),
            std::string::npos);
  EXPECT_NE(page.find("75% of lines equal"), std::string::npos);
  // The closest pair comes first, the other member after it.
  size_t two = page.find("b/two.py:10-13</span>"), one = page.find("a/one.py:1-4</span>"),
         three = page.find("c/three.py:1-2</span>");
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(two, one);
  EXPECT_LT(one, three);
  EXPECT_EQ(test::count_of(page, "source not readable now"), 1u);
  EXPECT_EQ(test::count_of(page, "<details class=\"group\""), 1u);
  EXPECT_EQ(test::count_of(page, "<g class=\"folder\""), 3u);
  EXPECT_NE(page.find("<th scope=\"row\">threshold</th><td>0.6</td>"), std::string::npos);
}

TEST(HtmlPage, HostileNamesAndCodeStayText) {
  PageGroup g;
  g.members = {member("<img src=x onerror=alert(1)>/e.py", 1, 2, {"s = '</script><script>alert(2)</script>'", "x"}),
               member("ok/\" onmouseover=\"alert(3).py", 1, 2, {"<!--", "x"})};
  g.notes = {"<b>note</b>"};
  g.tier = "<i>";
  std::string page = html_page(PageSummary{"review", 2, 1, 4, {{"paths", "<p>"}}}, {g});
  for (const char* raw : {"<img", "alert(2)</script>", "\" onmouseover", "<b>note", "<i>", "<p>\n", "<!--"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;/e.py:1-2"), std::string::npos);
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos);
  // The folder list reaches the script as JSON with < escaped.
  EXPECT_NE(page.find("\"\\u003cimg src=x onerror=alert(1)\\u003e\""), std::string::npos);
  // Our own markup: one script of ours and the data island, nothing else.
  EXPECT_EQ(test::count_of(page, "<script"), 2u);
  EXPECT_NE(page.find("known pairs hidden by the baseline</dt><dd>4</dd>"), std::string::npos);
}

// With no groups, the page states that nothing was found, and the data island holds empty folder
// lists.
TEST(HtmlPage, EmptyReportSaysSo) {
  std::string page = html_page(PageSummary{"scan", 12, 0, std::nullopt, {}}, {});
  EXPECT_NE(page.find("No duplicate groups found."), std::string::npos);
  EXPECT_NE(page.find("No duplicated lines."), std::string::npos);
  EXPECT_NE(page.find("<dt>units scanned</dt><dd>12</dd>"), std::string::npos);
  EXPECT_NE(page.find("{\"folders\":[],\"groupFolders\":[]}"), std::string::npos);
}

// Widths scale against the largest value: 50 of 100 takes 150 of 300, and NaN takes 0. Rows sit 22
// apart from y 5. A non-empty third field gives each bar a data-index, and an empty one gives
// none.
TEST(Svg, BarsAreEscapedScaledAndClickableWhenAsked) {
  std::vector<Bar> bars = {{"<x>", 50, "50 lines"}, {"b", 100, "100 lines"}, {"nan", std::nan(""), "?"}};
  std::string svg = svg_bars(BarChart{"t", 0, "folder"}, bars);
  EXPECT_EQ(svg.find("<x>"), std::string::npos);
  EXPECT_NE(svg.find("&lt;x&gt;"), std::string::npos);
  EXPECT_EQ(test::count_of(svg, "<g class=\"folder\" data-index="), 3u);
  EXPECT_NE(svg.find("data-index=\"2\""), std::string::npos);
  // The largest value fills the bar width (300), half of it half; NaN draws nothing.
  EXPECT_NE(svg.find("class=\"bar s0\" x=\"260.0\" y=\"5.0\" width=\"150.0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("class=\"bar s0\" x=\"260.0\" y=\"27.0\" width=\"300.0\""), std::string::npos);
  EXPECT_NE(svg.find("class=\"bar s0\" x=\"260.0\" y=\"49.0\" width=\"0.0\""), std::string::npos);
  std::string plain = svg_bars(BarChart{"t", 1, ""}, {{"a", 0.5, "50%"}});
  EXPECT_EQ(plain.find("data-index"), std::string::npos);
}

// The histogram draws one rect per bin per series plus a legend swatch, and the three bins split 0
// to 1 into thirds. The curve's log axis from 0.001 spans three decades over x 48 to 428. So 0.01,
// one decade up, lands at 48 + 380/3 = 174.7, and 0 is clamped to the left edge.
TEST(Svg, HistogramAndCurves) {
  std::string h = svg_histogram("h", "score", "share", {{"same", {0.5, 0.5, 0}}, {"other", {1, 0, 0}}});
  EXPECT_EQ(test::count_of(h, "<rect class=\"s0\" x="), 3u + 1u);  // three bins and a legend swatch
  EXPECT_EQ(test::count_of(h, "<rect class=\"s1\" x="), 3u + 1u);
  EXPECT_NE(h.find("<title>other 0.00–0.33: 100.0%</title>"), std::string::npos);

  std::string c = svg_curves(CurveChart{"c", "rate", "recall", 0.001, true, 0.01},
                             {{"a", {{0, 0}, {0.01, 0.5}, {1, 1}}}, {"b", {}}});
  EXPECT_EQ(test::count_of(c, "<path class=\"line s0\""), 1u);
  EXPECT_EQ(test::count_of(c, "<path class=\"line s1\""), 0u);  // no points, no line
  // Log axis from 0.1%: 0 is clamped to the left edge, 1% sits a third of the way.
  EXPECT_NE(c.find("d=\"M48.0 212.0 L174.7 112.0 L428.0 12.0\""), std::string::npos) << c;
  EXPECT_EQ(test::count_of(c, "class=\"marker\""), 1u);
}

}  // namespace
}  // namespace velmora
