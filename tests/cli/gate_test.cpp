// What a CI gate relies on, end to end: `diff` can fail the build and takes
// the same file filters as `scan`; bad globs are refused; files that give
// nothing are counted on stderr instead of vanishing; over-large files are
// left unread.
#include <gtest/gtest.h>

#include "support.h"

using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

const char* const kCopy = kLoadRows;

// Unrelated to kCopy in name and shape.
const char* const kOther =
    "class Palette:\n"
    "    def __init__(self, colours):\n"
    "        self.colours = sorted(set(colours))\n"
    "        self.index = {c: i for i, c in enumerate(self.colours)}\n"
    "\n"
    "    def lookup(self, colour):\n"
    "        return self.index.get(colour, -1)\n"
    "\n"
    "    def __len__(self):\n"
    "        return len(self.colours)\n";

// A diff adding `path` whole (eight lines).
std::string added_file(const std::string& path) {
  std::string d = "--- /dev/null\n+++ b/" + path + "\n@@ -0,0 +1,8 @@\n";
  std::string body = kCopy;
  for (size_t at = 0; at < body.size();) {
    size_t nl = body.find('\n', at);
    d += "+" + body.substr(at, nl - at) + "\n";
    at = nl + 1;
  }
  return d;
}

const std::string kNothing = "no similar code found (1 new/changed units checked)\n";

}  // namespace

// The change adds new/copy.py, a copy of lib/orig.py (or of tests/test_orig.py).
TEST(DiffGate, FailOnFoundExcludeAndSkipTests) {
  struct Case {
    const char* name;
    const char* original;  // where the existing copy lives
    std::vector<std::string> args;
    int status;
    bool found;
  } cases[] = {
      {"found, no gate", "lib/orig.py", {}, 0, true},
      {"found, gate", "lib/orig.py", {"--fail-on-found"}, 1, true},
      {"nothing found, gate", "lib/other.py", {"--fail-on-found"}, 0, false},
      {"original excluded", "lib/orig.py", {"--exclude", "lib/", "--fail-on-found"}, 0, false},
      {"the change itself excluded", "lib/orig.py", {"--exclude", "new/**", "--fail-on-found"}, 0, false},
      {"excluded by a glob for other files", "lib/orig.py", {"--exclude", "*.ts", "--fail-on-found"}, 1, true},
      {"original is test code", "tests/test_orig.py", {"--fail-on-found"}, 1, true},
      {"test code skipped", "tests/test_orig.py", {"--skip-tests", "--fail-on-found"}, 0, false},
  };
  for (const Case& c : cases) {
    TempDir repo;
    write_file(repo / c.original, std::string(c.original) == "lib/other.py" ? kOther : kCopy);
    write_file(repo / "new/copy.py", kCopy);
    std::vector<std::string> args = {"diff"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_velmora(args, added_file("new/copy.py"), repo.path);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out.find("new/copy.py:1 load_rows  ~  " + std::string(c.original) + ":1 load_rows") == 0, c.found)
        << c.name << ": " << r.out;
    if (!c.found) EXPECT_TRUE(r.out.starts_with("no similar code found")) << c.name << ": " << r.out;
  }
}

TEST(Globs, AMalformedExcludeIsAUsageErrorNamingIt) {
  TempDir repo;
  write_file(repo / "a.py", kCopy);
  for (const std::string glob : {"[abc", "{a,b", "[z-a]", "trailing\\"}) {
    for (const std::string cmd : {"scan", "review", "diff"}) {
      std::vector<std::string> args = {cmd};
      if (cmd != "diff") args.push_back(".");
      args.insert(args.end(), {"--exclude", "ok/**", "--exclude", glob});
      RunResult r = run_velmora(args, "", repo.path);
      EXPECT_EQ(r.status, 2) << cmd << " " << glob;
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("invalid glob '" + glob + "'"), std::string::npos) << cmd << " " << glob << ": " << r.err;
    }
  }
  // Well-formed globs, even unusual ones, are taken.
  for (const std::string glob : {"\\[literal", "!keep.py", "# a comment", "**/x/**", "[!a]*.py"}) {
    RunResult r = run_velmora({"scan", ".", "--exclude", glob}, "", repo.path);
    EXPECT_EQ(r.status, 0) << glob << ": " << r.err;
  }
}

// Files the walk finds but that give nothing are counted on stderr, listed
// with --verbose; stdout is what it always was.
TEST(SkippedFiles, CountedListedAndLimitedBySize) {
  TempDir repo;
  write_file(repo / "a.py", kCopy);
  write_file(repo / "b.py", kCopy);
  write_file(repo / "latin1.py", "def caf():\n    return '\xe9'\n");
  write_file(repo / "zz/latin1.ts", "const s = '\xe9';\n");
  write_file(repo / "big.py", kCopy + std::string(2000, '#') + "\n");
  struct Case {
    std::vector<std::string> args;  // after `units .`
    std::string err;
    bool big_listed;
  } cases[] = {
      {{}, "velmora: skipped 2 files (2 not UTF-8); --verbose lists them\n", true},
      {{"--max-file-size", "1000"}, "velmora: skipped 3 files (2 not UTF-8, 1 over 1000 bytes); --verbose lists them\n",
       false},
      {{"--max-file-size", "1024"}, "velmora: skipped 3 files (2 not UTF-8, 1 over 1 KiB); --verbose lists them\n", false},
      {{"--max-file-size", "0"}, "velmora: skipped 2 files (2 not UTF-8); --verbose lists them\n", true},
      {{"--max-file-size", "1000", "--verbose"},
       "velmora: skipped 3 files (2 not UTF-8, 1 over 1000 bytes)\n"
       "velmora: skipped big.py (over 1000 bytes)\n"
       "velmora: skipped latin1.py (not UTF-8)\n"
       "velmora: skipped zz/latin1.ts (not UTF-8)\n",
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"units", "."};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_velmora(args, "", repo.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // The walk's order is the file system's; the verbose list follows it.
    std::string err = r.err;
    EXPECT_EQ(err.size(), c.err.size()) << err;
    for (size_t at = 0; at < c.err.size();) {
      size_t nl = c.err.find('\n', at);
      std::string line = c.err.substr(at, nl + 1 - at);
      EXPECT_NE(err.find(line), std::string::npos) << "missing: " << line << "in:\n" << err;
      at = nl + 1;
    }
    EXPECT_EQ(r.out.find("big.py:1-8 function load_rows") != std::string::npos, c.big_listed) << r.out;
  }
  // scan and review say the same; several roots name files as their units are named.
  RunResult scan = run_velmora({"scan", ".", "zz", "--max-file-size", "1000", "--verbose"}, "", repo.path);
  EXPECT_EQ(scan.status, 0);
  EXPECT_NE(scan.err.find("velmora: skipped 4 files (3 not UTF-8, 1 over 1000 bytes)\n"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("velmora: skipped zz/latin1.ts (not UTF-8)\n"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find("velmora: skipped ./big.py (over 1000 bytes)\n"), std::string::npos) << scan.err;
  RunResult review = run_velmora({"review", "."}, "", repo.path);
  EXPECT_EQ(review.err, "velmora: skipped 2 files (2 not UTF-8); --verbose lists them\n");
}

// A diff whose paths resolve to nothing in the repository checks nothing:
// it says so, instead of reporting a clean change.
TEST(DiffGate, PathsThatResolveToNothingAreReported) {
  TempDir repo;
  write_file(repo / "src/copy.py", kCopy);
  struct Case {
    std::string diff;
    std::string err;
  } cases[] = {
      {added_file("src/copy.py"), ""},
      // --dst-prefix=w/ (or a diff taken with --relative from a subfolder)
      {added_file("w/src/copy.py"),
       "velmora: 1 of 1 files of the diff are not in .: w/src/copy.py (check --repo and the diff's path prefixes)\n"},
      {added_file("copy.py") + added_file("src/copy.py"),
       "velmora: 1 of 2 files of the diff are not in .: copy.py (check --repo and the diff's path prefixes)\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_velmora({"diff"}, c.diff, repo.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}
