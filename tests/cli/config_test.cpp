// The project configuration file end to end: where it is found, the order in
// which the top level, the command tables and the command line override one
// another, and the usage errors that name the file, the line and the key.
#include <gtest/gtest.h>

#include "support.h"

using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// Both files of `Project` hold this same text, so a scan of them yields exactly one duplicate
// pair.
const char* const kCopy = kLoadRows;

// A repository (a ".git" folder in `repo/`) with one copied function in
// pkg/sub, inside a scratch folder whose own velmora.toml lies above the
// repository root and must never be read.
struct Project {
  TempDir tmp;
  // `repo` is declared after `tmp`, so `tmp` is already constructed when this initializer uses it;
  // swapping the two members would read an unbuilt `TempDir`.
  fs::path repo = tmp / "repo";
  Project() {
    // The ".git" folder marks the repository root, where the search for a configuration file
    // stops. That is why the outer velmora.toml with threshold 0.11 never shows up in any header.
    fs::create_directories(repo / ".git");
    write_file(repo / "pkg/sub/copy_a.py", kCopy);
    write_file(repo / "pkg/sub/copy_b.py", kCopy);
    write_file(tmp / "velmora.toml", "threshold = 0.11\n");
  }
};

std::string groups_header(const std::string& threshold) {
  // The expected first line for the two copies: 2 units, 1 group, 1 pair, with the threshold
  // echoed as given, e.g. "0.45".
  return "2 units scanned, 1 duplicate groups (1 pairs, score >= " + threshold + ")\n";
}

// The result is everything up to and including the first newline. With no newline, npos + 1 wraps
// to 0 and the result is empty, so a case with no output fails rather than matching.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n') + 1); }

}  // namespace

// Precedence runs defaults < top level < the command's own table < command-line flag. Tables of
// other commands, and top-level keys that only another command uses, leave `scan` unchanged. The
// search starts at the scanned folder pkg/sub, not the working folder, so pkg/velmora.toml beats
// the repository's. A velmora.toml anywhere on the way up is preferred to a nearer pyproject.toml,
// and a pyproject.toml without [tool.velmora] is passed by. In the exclude case copy_b.py is
// dropped, leaving one unit and no pair.
TEST(ConfigFile, FoundFromASubfolderAndOverriddenInOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path in the repo → content
    std::vector<std::string> args;                           // after `scan pkg/sub`
    std::string header;
  } cases[] = {
      {"no file: defaults", {}, {}, groups_header("0.6")},
      {"top level", {{"velmora.toml", "threshold = 0.5\n"}}, {}, groups_header("0.5")},
      {"command table over top level",
       {{"velmora.toml", "threshold = 0.5\n[scan]\nthreshold = 0.7\n"}},
       {},
       groups_header("0.7")},
      {"flag over command table",
       {{"velmora.toml", "threshold = 0.5\n[scan]\nthreshold = 0.7\n"}},
       {"--threshold", "0.9"},
       groups_header("0.9")},
      {"another command's table is not ours",
       {{"velmora.toml", "threshold = 0.5\n[review]\nthreshold = 0.8\n"}},
       {},
       groups_header("0.5")},
      {"top-level key of another command is ignored",
       {{"velmora.toml", "max-groups = 3\nbrief = true\n"}},
       {},
       groups_header("0.6")},
      {"flags and repeatable options", {{"velmora.toml", "pairs = true\nexclude = [\"*_b.py\"]\n"}}, {},
       "1 units scanned, 0 similar pairs (>= 0.6)\n"},
      {"a false flag stays off", {{"velmora.toml", "pairs = true\n[scan]\npairs = false\n"}}, {}, groups_header("0.6")},
      {"nearest file wins", {{"velmora.toml", "threshold = 0.5\n"}, {"pkg/velmora.toml", "threshold = 0.4\n"}}, {},
       groups_header("0.4")},
      {"pyproject.toml", {{"pyproject.toml", "[project]\nname = \"x\"\n[tool.velmora]\nthreshold = 0.55\n"}}, {},
       groups_header("0.55")},
      {"pyproject.toml without our table is passed by",
       {{"pyproject.toml", "[tool.other]\nthreshold = 3\n"}, {"velmora.toml", "threshold = 0.5\n"}},
       {},
       groups_header("0.5")},
      {"velmora.toml before a nearer pyproject.toml",
       {{"velmora.toml", "threshold = 0.5\n"}, {"pkg/pyproject.toml", "[tool.velmora]\nthreshold = 0.3\n"}},
       {},
       groups_header("0.5")},
      {"--no-config", {{"velmora.toml", "threshold = 0.5\n"}}, {"--no-config"}, groups_header("0.6")},
      {"--config names a file",
       {{"velmora.toml", "threshold = 0.5\n"}, {"ci/strict.toml", "[scan]\nthreshold = 0.45\n"}},
       {"--config", "ci/strict.toml"},
       groups_header("0.45")},
  };
  for (const Case& c : cases) {
    // A fresh `Project` for each case keeps one case's config files from leaking into the next.
    Project p;
    for (const auto& [path, content] : c.files) write_file(p.repo / path, content);
    std::vector<std::string> args = {"scan", "pkg/sub"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_velmora(args, "", p.repo);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(first_line(r.out), c.header) << c.name;
  }
}

// review and diff read the same file: review from its folder, diff from --repo.
TEST(ConfigFile, ReviewAndDiffReadTheirTables) {
  Project p;
  write_file(p.repo / "velmora.toml", "[review]\nbrief = true\n[diff]\nfail-on-found = true\n");
  RunResult review = run_velmora({"review", "pkg"}, "", p.repo);
  EXPECT_EQ(review.status, 0) << review.err;
  RunResult full = run_velmora({"review", "pkg", "--no-config"}, "", p.repo);
  // Brief output has one line per group and no code preview, so it is shorter and has no code
  // fence.
  EXPECT_LT(review.out.size(), full.out.size());  // brief: one line per group, no code preview
  EXPECT_NE(full.out.find("```"), std::string::npos) << full.out;
  EXPECT_EQ(review.out.find("```"), std::string::npos) << review.out;

  // The hunk adds the first line of the copied function to copy_b.py, so `diff` selects that unit
  // and finds its twin in copy_a.py.
  std::string diff = "--- a/pkg/sub/copy_b.py\n+++ b/pkg/sub/copy_b.py\n@@ -1,8 +1,8 @@\n+def load_rows(path, limit):\n";
  // Run from the scratch folder above the repository, the config can only come from the folder
  // named by --repo. Its [diff] table turns on fail-on-found, so a match exits 1.
  RunResult gate = run_velmora({"diff", "--repo", p.repo.string()}, diff, p.tmp.path);
  EXPECT_EQ(gate.status, 1) << gate.err;
  EXPECT_NE(gate.out.find("load_rows"), std::string::npos) << gate.out;
  // Without the config, fail-on-found is off and the same match exits 0.
  EXPECT_EQ(run_velmora({"diff", "--repo", p.repo.string(), "--no-config"}, diff, p.tmp.path).status, 0);
}

// test-paths marks more test code: --skip-tests leaves it out, and without
// it a pair with a test side needs near-identical structure.
TEST(ConfigFile, TestPathsMarkTestCodeForEveryCommand) {
  // copy_b.py is moved into pkg/fixtures first, so only a pattern matching that folder turns it
  // into test code. With --skip-tests a matched copy is left out, leaving 0 groups; a pattern
  // matching nothing leaves the pair at 1 group.
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> args;  // after `scan pkg`
    std::string header;
  } cases[] = {
      {"no test paths", "", {"--skip-tests"}, "2 units scanned, 1 duplicate groups"},
      {"a folder glob", "test-paths = [\"**/fixtures/**\"]\n", {"--skip-tests"}, "2 units scanned, 0 duplicate groups"},
      {"in the command table", "[scan]\ntest-paths = [\"fixtures/\"]\n", {"--skip-tests"},
       "2 units scanned, 0 duplicate groups"},
      {"a glob that matches nothing", "test-paths = [\"examples/**\"]\n", {"--skip-tests"},
       "2 units scanned, 1 duplicate groups"},
      {"on the command line", "", {"--skip-tests", "--test-paths", "pkg/fixtures/*.py"},
       "2 units scanned, 0 duplicate groups"},
  };
  for (const Case& c : cases) {
    Project p;
    fs::create_directories(p.repo / "pkg/fixtures");
    // The two copies now live in different folders, which gives the test-path patterns something
    // to tell apart.
    fs::rename(p.repo / "pkg/sub/copy_b.py", p.repo / "pkg/fixtures/copy_b.py");
    if (!c.config.empty()) write_file(p.repo / "velmora.toml", c.config);
    std::vector<std::string> args = {"scan", "."};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_velmora(args, "", p.repo);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // Only the start of the header is compared, since the threshold text that follows is not under
    // test here.
    EXPECT_EQ(r.out.substr(0, c.header.size()), c.header) << c.name << ": " << r.out;
  }
  Project p;
  // Marking copy_b.py as test code makes the pair mixed, which review labels "test + non-test",
  // and which --skip-tests removes.
  write_file(p.repo / "velmora.toml", "test-paths = [\"copy_b.py\"]\n");
  RunResult review = run_velmora({"review", "pkg"}, "", p.repo);
  EXPECT_NE(review.out.find("test + non-test"), std::string::npos) << review.out;
  EXPECT_EQ(run_velmora({"review", "pkg", "--skip-tests"}, "", p.repo).out.find("test + non-test"),
            std::string::npos);
  std::string diff = "--- a/pkg/sub/copy_b.py\n+++ b/pkg/sub/copy_b.py\n@@ -1,8 +1,8 @@\n+def load_rows(path, limit):\n";
  // The same test-paths entry applies to `diff`: the match fails the gate with status 1, and with
  // --skip-tests it is dropped, giving 0.
  EXPECT_EQ(run_velmora({"diff", "--repo", p.repo.string(), "--fail-on-found"}, diff, p.tmp.path).status, 1);
  EXPECT_EQ(run_velmora({"diff", "--repo", p.repo.string(), "--fail-on-found", "--skip-tests"}, diff, p.tmp.path).status,
            0);
  // A pattern given on the command line is checked too; the unclosed bracket is a usage error,
  // exit 2.
  RunResult bad = run_velmora({"scan", "pkg", "--test-paths", "[ab"}, "", p.repo);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("invalid glob '[ab'"), std::string::npos) << bad.err;
}

TEST(ConfigFile, BadEntriesAreUsageErrorsNamingFileLineAndKey) {
  struct Case {
    const char* file;  // velmora.toml
    std::string message;
  } cases[] = {
      {"threshold = 0.5\nthresold = 0.5\n", "2: key `thresold`: no command has this option"},
      {"[scan]\nmax-groups = 3\n", "2: key `max-groups`: `scan` has no such option"},
      {"[units]\npairs = true\n", "1: key `units`: not an option, nor a command table (diff, review, scan)"},
      {"min-lines = 2.5\n", "1: key `min-lines`: invalid value '2.5': invalid digit found in string"},
      {"min-lines = -1\n", "1: key `min-lines`: invalid value '-1': invalid digit found in string"},
      {"min-lines = 99999999999\n", "1: key `min-lines`: invalid value '99999999999': number too large to fit in target type"},
      {"threshold = \"high\"\n", "1: key `threshold`: invalid value 'high': invalid float literal"},
      {"threshold = [0.5]\n", "1: key `threshold`: expected a single value, found an array"},
      {"threshold = true\n", "1: key `threshold`: expected a value, found a boolean"},
      {"skip-tests = \"yes\"\n", "1: key `skip-tests`: expected a boolean (true or false), found a string"},
      {"profile = \"fast\"\n", "1: key `profile`: invalid value 'fast' [possible values: copies, reimpl, balanced]"},
      {"exclude = [\"[a-\"]\n", "1: key `exclude`: invalid glob '[a-' (unclosed [ or {, reversed range or trailing backslash)"},
      {"exclude = [[\"a\"]]\n", "1: key `exclude`: expected an array of strings or numbers"},
      {"\n\n[scan]\n[scan.deeper]\nx = 1\n", "4: key `deeper`: a table is not an option value"},
      {"repo = \"elsewhere\"\n", "1: key `repo`: can only be given on the command line"},
      {"[scan]\nhtml = \"report.html\"\n", "2: key `html`: can only be given on the command line"},
      {"[scan]\nconfig = \"other.toml\"\n", "2: key `config`: can only be given on the command line"},
      {"threshold = \n", "1: Error while parsing key-value pair: expected value, saw '\\n'"},
  };
  for (const Case& c : cases) {
    Project p;
    write_file(p.repo / "velmora.toml", c.file);
    RunResult r = run_velmora({"scan", "pkg/sub"}, "", p.repo);
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_EQ(r.out, "");
    // Nothing goes to stdout; stderr must match this exact text, including the absolute config
    // path.
    EXPECT_EQ(r.err, "error: " + (p.repo / "velmora.toml").string() + ":" + c.message +
                         "\n\nFor more information, try '--help'.\n")
        << c.file;
  }
}

TEST(ConfigFile, AConfigFileThatCannotBeReadIsAnError) {
  Project p;
  // A --config file that cannot be read is a runtime error, exit 1, with the OS reason under
  // "Caused by".
  RunResult r = run_velmora({"scan", "pkg", "--config", "none.toml"}, "", p.repo);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: reading configuration file none.toml\n\nCaused by:\n    No such file or directory (os error 2)\n");
  RunResult both = run_velmora({"scan", "pkg", "--config", "none.toml", "--no-config"}, "", p.repo);
  // Asking for a config file and for none at the same time is a usage error, exit 2, checked
  // before any file is read.
  EXPECT_EQ(both.status, 2);
}
