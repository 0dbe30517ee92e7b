// The HTML reports in a real headless browser (Debian's chromium, driven over
// the DevTools protocol by tests/tools/browser/check-page.mjs): the page loads
// without a console error or any request, shows its groups, a group opens,
// the folder map filters, and hostile names and code stay text.
//
// Skipped with a message when node or chromium is missing, unless
// VELMORA_REQUIRE_BROWSER=1 (set by CI), which makes a missing browser fail.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "support.h"

namespace velmora {
namespace {

using json = nlohmann::json;
using test::run_program;
using test::run_velmora;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// VELMORA_CHROMIUM names the browser binary. When it is unset or empty, the plain name "chromium"
// is used and looked up through the PATH.
std::string chromium() {
  const char* named = std::getenv("VELMORA_CHROMIUM");
  return named && *named ? named : "chromium";
}

// Both programs must exit 0 on --version. When node fails, chromium is never probed.
bool browser_available() {
  return run_program({"node", "--version"}).status == 0 && run_program({chromium(), "--version"}).status == 0;
}

// Only the exact value "1" makes a missing browser a failure; "true", "yes" or an empty value
// still skip.
bool browser_required() {
  const char* v = std::getenv("VELMORA_REQUIRE_BROWSER");
  return v && std::string(v) == "1";
}

// This is a macro and not a function because FAIL() and GTEST_SKIP() return from the function they
// are written in, and only a return from the test body ends the test. The do/while(0) makes it one
// statement. When the browser is required, FAIL() returns first, so the skip is never reached.
#define REQUIRE_BROWSER()                                                                       \
  do {                                                                                          \
    if (!browser_available()) {                                                                 \
      if (browser_required()) FAIL() << "node or " << chromium() << " is missing";               \
      GTEST_SKIP() << "node or chromium is not installed (scripts/setup installs chromium)";    \
    }                                                                                           \
  } while (0)

// Runs the plan's steps on `page`; the result holds "results", "console" and
// "requests".
json check_page(const fs::path& page, const json& steps, const fs::path& scratch) {
  // The page path is made absolute so the plan does not depend on the node process's working
  // directory. The plan goes to plan.json in `scratch`, replacing any left there by an earlier
  // call.
  json plan = {{"page", fs::absolute(page).string()}, {"steps", steps}};
  write_file(scratch / "plan.json", plan.dump());
  fs::path script = fs::path(VELMORA_SOURCE_DIR) / "tests/tools/browser/check-page.mjs";
  // The script gets the browser binary and the plan file as arguments and prints its JSON result
  // on standard output.
  test::RunResult r = run_program({"node", script.string(), chromium(), (scratch / "plan.json").string()});
  // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. If
  // the output is not JSON, json::parse throws and the test fails on the exception.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return json::parse(r.out);
}

// Each helper makes one step. Steps run in list order, so a click changes what every later eval
// sees.
json eval(const std::string& expression) { return {{"eval", expression}}; }
json click(const std::string& selector) { return {{"click", selector}}; }

// Each hostile text would set window.__pwned to its own value if the page inserted it as markup
// instead of text. The file name holds no single quote, so it can sit inside the quoted JavaScript
// string the test builds from it.
const char* const kHostileFile = "<img src=x onerror=window.__pwned=1>.py";
const char* const kHostileFolder = "lib<svg onload=window.__pwned=3>";

// Ten lines; the string holds a script end tag and a script.
const char* const kHostileCode =
    "def render_banner(title, width):\n"
    "    marker = \"</script><script>window.__pwned=2</script>\"\n"
    "    line = \"=\" * width\n"
    "    parts = [line]\n"
    "    for word in title.split():\n"
    "        parts.append(word.upper() + marker)\n"
    "    parts.append(line)\n"
    "    if len(parts) > width:\n"
    "        parts = parts[:width]\n"
    "    return \"\\n\".join(parts)\n";

// Twelve lines, so its folder ("other", both copies) leads the map.
const char* const kOther =
    "def merge_counts(left, right):\n"
    "    merged = dict(left)\n"
    "    for key, value in right.items():\n"
    "        if key in merged:\n"
    "            merged[key] += value\n"
    "        else:\n"
    "            merged[key] = value\n"
    "    ordered = sorted(merged.items())\n"
    "    total = sum(v for _, v in ordered)\n"
    "    if total == 0:\n"
    "        return {}\n"
    "    return dict(ordered)\n";

// Four files make two groups: the hostile code in pkg and in the hostile folder, and kOther twice
// in other. The map ranks other first with 24 lines (two copies of 12), then the two 10-line
// folders, so data-index 0 is other and data-index 1 is the hostile folder.
TEST(Browser, ScanPageFiltersExpandsAndKeepsHostileTextAsText) {
  REQUIRE_BROWSER();
  TempDir t;
  fs::path src = t / "src";
  write_file(src / "pkg" / kHostileFile, kHostileCode);
  write_file(src / kHostileFolder / "banner.py", kHostileCode);
  write_file(src / "other" / "a.py", kOther);
  write_file(src / "other" / "b.py", kOther);
  fs::path page = t / "scan.html";
  auto r = run_velmora({"scan", src.string(), "--html", page.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  // Counts groups not hidden by the folder filter: 1 after a folder click, 2 again once the filter
  // is cleared.
  const std::string visible = "[...document.querySelectorAll('details.group')].filter(g => !g.hidden).length";
  // There is one result per step, in order, and clicks report true. res[3] checks that the opened
  // group lays out a column of nonzero height. res[6] and res[9] read the location of the only
  // visible group after each folder click. res[12] to res[15] check that no payload ran and that
  // the hostile texts show literally; res[13] is zero only when images, nested svg elements and
  // scripts number two in all.
  json out = check_page(page,
                        {
                            eval("document.querySelectorAll('details.group').length"),
                            eval("[...document.querySelectorAll('svg g.folder title')].map(t => t.textContent)"),
                            click("details.group summary"),
                            eval("document.querySelector('details.group').open && "
                                 "document.querySelector('details.group .col').getBoundingClientRect().height > 0"),
                            click("svg g.folder[data-index='0']"),
                            eval(visible),
                            eval("document.querySelector('details.group:not([hidden]) .loc').textContent"),
                            eval("document.getElementById('filter-status').textContent"),
                            click("svg g.folder[data-index='1']"),
                            eval("document.querySelector('details.group:not([hidden]) td.loc').textContent"),
                            click("#clear-filter"),
                            eval(visible),
                            eval("typeof window.__pwned"),
                            eval("document.querySelectorAll('img, svg svg').length + document.scripts.length - 2"),
                            eval("document.body.textContent.includes('" + std::string(kHostileFile) + "')"),
                            eval("document.body.textContent.includes('</script><script>window.__pwned=2</script>')"),
                        },
                        t.path);
  ASSERT_TRUE(out.contains("results")) << out.dump();
  // An empty console list means no console error, and an empty request list means the page made no
  // request at all.
  EXPECT_EQ(out["console"], json::array()) << out.dump();
  EXPECT_EQ(out["requests"], json::array()) << out.dump();
  const json& res = out["results"];
  // Checked before the indexing below, which reads all 16 step results.
  ASSERT_EQ(res.size(), 16u) << out.dump();
  EXPECT_EQ(res[0], 2);
  EXPECT_EQ(res[1], json({"other: 24 lines", std::string(kHostileFolder) + ": 10 lines", "pkg: 10 lines"}));
  EXPECT_EQ(res[2], true);
  EXPECT_EQ(res[3], true);
  EXPECT_EQ(res[4], true);
  EXPECT_EQ(res[5], 1);
  EXPECT_EQ(res[6], "other/a.py:1-12");
  EXPECT_EQ(res[7], "Groups with a member in other:");
  EXPECT_EQ(res[8], true);
  EXPECT_EQ(res[9], std::string(kHostileFolder) + "/banner.py:1-10");
  EXPECT_EQ(res[10], true);
  EXPECT_EQ(res[11], 2);
  EXPECT_EQ(res[12], "undefined");
  EXPECT_EQ(res[13], 0);
  EXPECT_EQ(res[14], true);
  EXPECT_EQ(res[15], true);
}

// The review of one identical pair must show one group whose first tier label reads IDENTICAL. The
// bench page is built from the examples dataset with --quiet, and its standard output is compared
// with the page's report block.
TEST(Browser, ReviewAndBenchPagesLoadCleanly) {
  REQUIRE_BROWSER();
  TempDir t;
  fs::path src = t / "src";
  write_file(src / "other" / "a.py", kOther);
  write_file(src / "other" / "b.py", kOther);
  fs::path review = t / "review.html";
  auto r = run_velmora({"review", src.string(), "--html", review.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  json out = check_page(review,
                        {eval("document.querySelectorAll('details.group').length"),
                         eval("document.querySelector('.tier').textContent")},
                        t.path);
  EXPECT_EQ(out["console"], json::array()) << out.dump();
  EXPECT_EQ(out["requests"], json::array()) << out.dump();
  EXPECT_EQ(out["results"], json({1, "IDENTICAL"}));

  fs::path bench = t / "bench.html";
  auto b = run_velmora({"bench", "--dataset", (fs::path(VELMORA_SOURCE_DIR) / "examples/dataset").string(), "--quiet",
                        "--html", bench.string()});
  ASSERT_EQ(b.status, 0) << b.err;
  // json(b.out).dump() turns the report into a quoted JSON string, which JavaScript also reads as
  // a string literal, so quotes and newlines in the report cannot break the expression.
  json page = check_page(bench,
                         {eval("[...document.querySelectorAll('svg.chart')].map(s => s.getAttribute('aria-label'))"),
                          eval("document.querySelector('pre.report').textContent === " + json(b.out).dump())},
                         t.path);
  EXPECT_EQ(page["console"], json::array()) << page.dump();
  EXPECT_EQ(page["requests"], json::array()) << page.dump();
  // Two charts per language, python then typescript, each identified by its aria-label.
  EXPECT_EQ(page["results"],
            json({json({"python: baseline score histogram", "python: recall against false-positive rate",
                        "typescript: baseline score histogram", "typescript: recall against false-positive rate"}),
                  true}));
}

}  // namespace
}  // namespace velmora
