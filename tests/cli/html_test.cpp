// scan --html and review --html from the command line: the page is written
// beside an unchanged standard output, from the same findings, and a page
// that cannot be written fails the run like any other output file.
#include <gtest/gtest.h>

#include "support.h"

namespace velmora {
namespace {

using test::run_velmora;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The fixture is a temporary folder holding two files with the same text (test::kLoadRows) and one
// unrelated one-line function. So every report below is expected to hold exactly one group, with
// two members.
struct Tree {
  TempDir t;
  // This member is declared after t, so it is built from the folder that t has already created;
  // swapping the two members would read t before it exists.
  fs::path src = t / "src";
  Tree() {
    write_file(src / "a" / "load.py", test::kLoadRows);
    write_file(src / "b" / "load_copy.py", test::kLoadRows);
    write_file(src / "b" / "solo.py", "def solo(x):\n    return x\n");
  }
};

TEST(HtmlReport, StandardOutputUnchangedAndPageHoldsTheSameGroups) {
  Tree tree;
  const std::vector<std::vector<std::string>> runs = {
      {"scan", tree.src.string()},
      {"scan", tree.src.string(), "--json"},
      {"scan", tree.src.string(), "--pairs"},
      {"review", tree.src.string()},
      {"review", tree.src.string(), "--json"},
  };
  // Each command is run twice, once as listed and once with --html added. The two standard outputs
  // and error streams can then be compared byte for byte.
  for (const auto& args : runs) {
    std::string page = (tree.t / "page.html").string();
    // Removing the page first stops a page left by the previous command from passing the checks
    // below.
    fs::remove(page);
    auto plain = run_velmora(args);
    auto with_args = args;
    // --html and its path go at the end, so args.back() in the messages still names the last
    // original argument, such as --json or the source folder.
    with_args.insert(with_args.end(), {"--html", page});
    auto with = run_velmora(with_args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out, plain.out) << args[0] << " " << args.back();
    EXPECT_EQ(with.err, plain.err);
    std::string html = test::read_file(page);
    EXPECT_EQ(test::count_of(html, "<details class=\"group\""), 1u) << args[0];
    EXPECT_NE(html.find("<span class=\"loc\">a/load.py:1-8</span>"), std::string::npos) << args[0];
    EXPECT_NE(html.find("<span class=\"loc\">b/load_copy.py:1-8</span>"), std::string::npos) << args[0];
    EXPECT_NE(html.find("closest pair: textually identical"), std::string::npos) << args[0];
    EXPECT_NE(html.find("<dt>duplicated lines</dt><dd>16</dd>"), std::string::npos) << args[0];
    // The title carries the command name, so scan and review pages differ here.
    EXPECT_NE(html.find("<title>velmora " + args[0] + "</title>"), std::string::npos);
    // Named as the printed report names it.
    EXPECT_NE(html.find(args[0] == "scan" ? "<span class=\"note\">group 1</span>" : "<span class=\"note\">G1</span>"),
              std::string::npos);
  }
}

TEST(HtmlReport, SeveralFoldersReadTheirSourcesThroughTheShownNames) {
  Tree tree;
  std::string page = (tree.t / "page.html").string();
  // The two subfolders are given as separate roots, with empty input and tree.t as the working
  // folder. Each member's source must still be found through the name the page shows.
  auto r = run_velmora({"scan", (tree.src / "a").string(), (tree.src / "b").string(), "--html", page}, "", tree.t.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string html = test::read_file(page);
  EXPECT_EQ(test::count_of(html, "source not readable now"), 0u);
  // The first line of kLoadRows is expected once per member, as highlighted text: 2 members give 2
  // hits.
  EXPECT_EQ(test::count_of(html, "<span class=\"t\">def load_rows(path, limit):</span>"), 2u) << html;
}

TEST(HtmlReport, UnwritablePageFailsTheRunWithTheCause) {
  Tree tree;
  for (const char* command : {"scan", "review"}) {
    // The missing folder is never created, so writing the page fails with the system's "No such
    // file or directory" error.
    std::string page = (tree.t / "missing" / "page.html").string();
    auto r = run_velmora({command, tree.src.string(), "--html", page});
    EXPECT_EQ(r.status, 1) << command;
    // Nothing may reach standard output, and the run ends with status 1, like other output-file
    // errors.
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err, "Error: writing HTML report " + page + "\n\nCaused by:\n    No such file or directory (os error 2)\n")
        << command;
  }
}

}  // namespace
}  // namespace velmora
