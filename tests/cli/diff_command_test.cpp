// End-to-end checks of `velmora diff` on small git repositories built by the
// tests: which units a change selects, what they are reported against, and
// the three output forms.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "support.h"

using namespace velmora::test;

namespace {

const char* kParseConfig =
    "def parse_config(path, defaults):\n"
    "    result = dict(defaults)\n"
    "    with open(path) as handle:\n"
    "        for line in handle:\n"
    "            line = line.strip()\n"
    "            if not line or line.startswith(\"#\"):\n"
    "                continue\n"
    "            key, _, value = line.partition(\"=\")\n"
    "            result[key.strip()] = value.strip()\n"
    "    return result\n";

const char* kWeighItems =
    "def weigh_items(items, limit):\n"
    "    total = 0\n"
    "    for item in items:\n"
    "        if item > limit:\n"
    "            total += item * 2\n"
    "        else:\n"
    "            total -= 1\n"
    "    print(\"weighed\", len(items))\n"
    "    return total\n";

const char* kRenderTable =
    "def render_table(rows, width):\n"
    "    out = []\n"
    "    for row in rows:\n"
    "        cells = [str(c).ljust(width) for c in row]\n"
    "        out.append(\" | \".join(cells))\n"
    "    if not out:\n"
    "        out.append(\"(empty)\")\n"
    "    return \"\\n\".join(out)\n";

const char* kUnrelated =
    "class Counter:\n"
    "    def __init__(self):\n"
    "        self.n = 0\n"
    "\n"
    "    def bump_twice_then_reset(self, step):\n"
    "        self.n += step\n"
    "        self.n += step\n"
    "        if self.n > 100:\n"
    "            self.n = 0\n"
    "        return self.n\n";

// weigh_items with one more line in its body.
std::string weigh_items_grown() {
  std::string s = kWeighItems;
  // Replacing zero characters at the position of "    return total" inserts the new line just
  // before it, so the function grows by one line inside its body.
  return s.replace(s.find("    return total"), 0, "    total = max(total, 0)\n");
}

// A git repository with a first commit; `staged_diff` stages everything
// and returns `git diff --cached`, so new files show up too.
struct Repo {
  TempDir dir;
  // These settings hide the user's and the system's git configuration from every git call.
  const std::vector<std::string> env{"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1"};

  RunResult git(std::vector<std::string> args) {
    // Name and email are passed with -c on each call, because with no global config the commit
    // would otherwise fail.
    args.insert(args.begin(), {"git", "-c", "user.name=t", "-c", "user.email=t@example.com"});
    auto r = run_program(args, "", dir.path, env);
    // Every git call must succeed; a failed call is reported here but still returns its result.
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  void write(const std::string& rel, const std::string& text) { write_file(dir / rel, text); }
  void commit_all() {
    // commit_all may run again on an existing repository; git init then leaves the history in
    // place, and the new commit is added on top.
    git({"init", "-q"});
    git({"add", "-A"});
    git({"commit", "-q", "-m", "base"});
  }
  std::string staged_diff() {
    git({"add", "-A"});
    return git({"diff", "--cached"}).out;
  }
};

// orig.py: parse_config at line 1, weigh_items at line 13.
void base_files(Repo& repo) {
  repo.write("orig.py", std::string(kParseConfig) + "\n\n" + kWeighItems);
  repo.write("other.py", kUnrelated);
  repo.commit_all();
}

// `regex_match` must cover the whole output, so this pattern accepts exactly one match line with
// two-decimal scores.
const std::regex kLine(R"(\S+:\d+ \S+  ~  \S+:\d+ \S+  combined=\d\.\d\d \(structure=\d\.\d\d name=\d\.\d\d callees=\d\.\d\d\)\n)");

// A successful run printing exactly one match line, which begins with `head`
// ("query-key name  ~  candidate-key name").
void expect_one_match(const RunResult& r, const std::string& head) {
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, kLine)) << r.out;
  // rfind with start position 0 can only match at index 0, so this checks that the output begins
  // with `head`.
  EXPECT_EQ(r.out.rfind(head + "  combined=", 0), 0u) << r.out;
}

}  // namespace

TEST(DiffCommand, CopiedFunctionIsReportedAgainstTheOriginal) {
  Repo repo;
  base_files(repo);
  repo.write("pkg/copy.py", std::string("import os\n\n\n") + kParseConfig);
  auto r = run_velmora({"diff"}, repo.staged_diff(), repo.dir.path);
  // One line, against the original only, never against itself.
  expect_one_match(r, "pkg/copy.py:4 parse_config  ~  orig.py:1 parse_config");
  // An exact copy scores 1.00 on structure, name and callees alike.
  EXPECT_NE(r.out.find("(structure=1.00 name=1.00 callees=1.00)\n"), std::string::npos) << r.out;
}

TEST(DiffCommand, SelectsTheGrownFunctionNotTheOneAboveIt) {
  Repo repo;
  base_files(repo);
  // Existing copies of both functions, so either would be reported if selected.
  repo.write("copies.py", std::string(kParseConfig) + "\n\n" + kWeighItems);
  repo.commit_all();
  // Only the inserted line differs, and it lies inside weigh_items. parse_config above it is
  // untouched and must not be selected.
  repo.write("orig.py", std::string(kParseConfig) + "\n\n" + weigh_items_grown());
  // --repo names the repository while the run keeps the test's own working folder.
  auto r = run_velmora({"diff", "--repo", repo.dir.path.string()}, repo.staged_diff());
  expect_one_match(r, "orig.py:13 weigh_items  ~  copies.py:13 weigh_items");
}

TEST(DiffCommand, TwoNewCopiesOfEachOtherAreReportedOnce) {
  Repo repo;
  base_files(repo);
  repo.write("a.py", kRenderTable);
  repo.write("b.py", kRenderTable);
  auto r = run_velmora({"diff"}, repo.staged_diff(), repo.dir.path);
  // Both functions are new and copy each other; the pair must appear once, not once from each
  // side.
  expect_one_match(r, "a.py:1 render_table  ~  b.py:1 render_table");
}

TEST(DiffCommand, JsonListsTheMatches) {
  Repo repo;
  base_files(repo);
  repo.write("copy.py", kParseConfig);
  auto r = run_velmora({"diff", "--json"}, repo.staged_diff(), repo.dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  // The output is checked byte for byte at its start: an array whose first object opens with
  // "query", indented by two spaces per level.
  EXPECT_EQ(r.out.rfind("[\n  {\n    \"query\": {\n      \"file\": \"copy.py\",\n", 0), 0u) << r.out;
  // ordered_json keeps keys in file order, although this parse only reads fields by name.
  auto j = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["candidate"]["file"], "orig.py");
  EXPECT_EQ(j[0]["candidate"]["start_line"], 1);
  // The query unit spans all ten lines of kParseConfig.
  EXPECT_EQ(j[0]["query"]["end_line"], 10);
  EXPECT_EQ(j[0]["scores"]["structural"], 1.0);
  EXPECT_EQ(r.out.back(), '\n');
}

TEST(DiffCommand, NothingFound) {
  Repo repo;
  base_files(repo);
  repo.write("new.py", kRenderTable);
  const std::string diff = repo.staged_diff();
  auto text = run_velmora({"diff"}, diff, repo.dir.path);
  EXPECT_EQ(text.status, 0);
  // A unit with no match still counts as checked, so the text reports 1 unit while the JSON is an
  // empty array.
  EXPECT_EQ(text.out, "no similar code found (1 new/changed units checked)\n");
  auto json = run_velmora({"diff", "--json"}, diff, repo.dir.path);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "[]\n");
}

TEST(DiffCommand, DiffFileInsteadOfStandardInput) {
  Repo repo;
  base_files(repo);
  repo.write("copy.py", kParseConfig);
  const std::string diff = repo.staged_diff();
  TempDir elsewhere;
  write_file(elsewhere / "change.patch", diff);
  // Without --diff the diff is read from standard input; the result serves as the reference
  // output.
  auto from_stdin = run_velmora({"diff", "--repo", repo.dir.path.string()}, diff);
  // The file wins; standard input is not read.
  auto from_file = run_velmora({"diff", "--repo", repo.dir.path.string(), "--diff", "change.patch"}, "",
                               elsewhere.path);
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_TRUE(std::regex_match(from_file.out, kLine)) << from_file.out;
  EXPECT_EQ(from_file.out, from_stdin.out);
  // "-" as the --diff argument means standard input.
  auto dash = run_velmora({"diff", "--diff", "-"}, diff, repo.dir.path);
  EXPECT_EQ(dash.out, from_stdin.out);
}

TEST(DiffCommand, UnreadableDiff) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {{"diff", "--diff", "nope.patch"}, "",
       "Error: reading nope.patch\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {{"diff", "--diff", "."}, "", "Error: reading .\n\nCaused by:\n    Is a directory (os error 21)\n"},
      {{"diff", "--repo", "nope"}, "", "Error: cannot open nope\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {{"diff", "--repo", "x.py"}, "", "Error: not a folder: x.py\n"},
  };
  // x.py exists before any run, so the "--repo x.py" case hits a file, not a missing path.
  write_file(dir / "x.py", "");
  for (const auto& c : cases) {
    auto r = run_velmora(c.args, c.input, dir.path);
    // Every failure exits 1 with nothing on stdout, and each error names the path as given.
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(DiffCommand, InputsThatSelectNothing) {
  Repo repo;
  base_files(repo);
  repo.write("notes.txt", "hello\n");
  repo.write("folder.py/inner.py", kRenderTable);
  repo.commit_all();
  // Only removals: the grown function shrinks back.
  repo.write("orig.py", std::string(kParseConfig) + "\n\n" + weigh_items_grown());
  repo.git({"commit", "-q", "-a", "-m", "grow"});
  repo.write("orig.py", std::string(kParseConfig) + "\n\n" + kWeighItems);
  const std::string removal = repo.staged_diff();
  // The removal diff must really contain the removed line; otherwise the case would prove nothing.
  ASSERT_NE(removal.find("-    total = max(total, 0)"), std::string::npos);

  // None of these selects a unit: empty input, removals, a cut-off diff, a missing file, an empty
  // path, a folder named like a .py file, a non-Python file, a hunk that adds nothing, a /dev/null
  // target, a binary change, and garbage.
  const std::string cases[] = {
      "",
      removal,
      removal.substr(0, removal.size() / 2),
      "+++ b/missing.py\n@@ -0,0 +1,3 @@\n+def f():\n+    pass\n+\n",
      "+++ b/\n@@ -0,0 +1 @@\n+x\n",
      "+++ b/folder.py\n@@ -0,0 +1,3 @@\n+a\n+b\n+c\n",
      "+++ b/notes.txt\n@@ -1 +1,2 @@\n hello\n+world\n",
      "+++ b/orig.py\n@@ -1 +0,0 @@\n",
      "+++ /dev/null\n@@ -1,3 +0,0 @@\n+def parse_config():\n",
      "diff --git a/i.png b/i.png\nnew file mode 100644\nBinary files /dev/null and b/i.png differ\n",
      "\x01\x02garbage\n@@ +\n+++ \n+++ b/",
  };
  for (const auto& diff : cases) {
    auto r = run_velmora({"diff"}, diff, repo.dir.path);
    EXPECT_EQ(r.status, 0) << diff << r.err;
    // Each must still exit 0 with the nothing-found line counting 0 units.
    EXPECT_EQ(r.out, "no similar code found (0 new/changed units checked)\n") << diff;
  }
}

TEST(DiffCommand, LinkToADeviceIsNotRead) {
  Repo repo;
  base_files(repo);
  // The .py link points at a device, which must not be read as source.
  std::filesystem::create_symlink("/dev/zero", repo.dir / "zero.py");
  // Under a memory cap, so that reading the device would fail fast, not hang.
  // AddressSanitizer cannot map its shadow memory under such a cap; there a
  // regression shows as a test time-out instead.
#if defined(__SANITIZE_ADDRESS__)
  const char* cap = "";
#else
  // A memory cap makes a run that reads the device fail quickly under the limit instead of growing
  // without end.
  const char* cap = "ulimit -v 2000000; ";
#endif
  // With sh -c, the first argument after the script becomes $0, so "$0" is the velmora binary, and
  // exec replaces the shell so that the limit applies to it.
  auto r = run_program({"sh", "-c", std::string(cap) + "exec \"$0\" diff", VELMORA_BIN},
                       "+++ b/zero.py\n@@ -0,0 +1 @@\n+x\n", repo.dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "no similar code found (0 new/changed units checked)\n");
}

TEST(DiffCommand, PathsOutsideTheRepositoryAreNotRead) {
  // outside/secret.py copies weigh_items of repo/orig.py: read, it would be
  // reported against the original.
  TempDir dir;
  const std::filesystem::path repo = dir / "repo";
  write_file(repo / "orig.py", std::string(kParseConfig) + "\n\n" + kWeighItems);
  write_file(repo / "sub/keep.txt", "");
  write_file(dir / "outside/secret.py", kWeighItems);
  // The folder link and the file link both lead to outside/secret.py, a copy that would be
  // reported against orig.py if it were read.
  std::filesystem::create_directory_symlink(dir / "outside", repo / "linked");
  std::filesystem::create_symlink(dir / "outside/secret.py", repo / "secret.py");
  const std::string hunk = "@@ -0,0 +1,9 @@\n+def weigh_items(items, limit):\n";

  struct Case {
    std::string header_path;
    std::string err;
  };
  const std::string abs = (dir / "outside/secret.py").string();
  // Each spelling of a path that leaves the repository is skipped with its own reason on stderr
  // and the run still succeeds. A missing file inside the repository is reported as not found.
  // Escape bytes in a path are printed as "\x1b" text, and a path is cut at an embedded newline.
  const std::vector<Case> cases = {
      {abs, "diff: skipped " + abs + ": an absolute path, outside the repository\n"},
      {"b/../outside/secret.py", "diff: skipped ../outside/secret.py: climbs out of the repository\n"},
      {"b/sub/../../outside/secret.py",
       "diff: skipped sub/../../outside/secret.py: climbs out of the repository\n"},
      {"b/linked/secret.py",
       "diff: skipped linked/secret.py: goes through a symbolic link, which is not followed\n"},
      {"b/secret.py", "diff: skipped secret.py: goes through a symbolic link, which is not followed\n"},
      // inside and missing: said, with the escape sequence made harmless
      {"b/x\x1b[2J.py", "velmora: 1 of 1 files of the diff are not in .: x\\x1b[2J.py (check --repo and the diff's path prefixes)\n"},
      {"/tmp/x\x1b[2J\n.py", "diff: skipped /tmp/x\\x1b[2J: an absolute path, outside the repository\n"},
  };
  for (const auto& c : cases) {
    // The diff header is built as "+++ " plus the path, and the run starts in the repository.
    auto r = run_velmora({"diff"}, "+++ " + c.header_path + "\n" + hunk, repo);
    EXPECT_EQ(r.status, 0) << c.header_path;
    EXPECT_EQ(r.out, "no similar code found (0 new/changed units checked)\n") << c.header_path;
    EXPECT_EQ(r.err, c.err) << c.header_path;
  }

  // The same copy inside the repository, named with a ".." that stays in, is read.
  write_file(repo / "sub/copy.py", kWeighItems);
  // A ".." that stays inside the repository is accepted, and the reported key keeps the path as
  // written in the diff.
  auto inside = run_velmora({"diff"}, "+++ b/sub/../sub/copy.py\n" + hunk, repo);
  EXPECT_EQ(inside.status, 0);
  EXPECT_NE(inside.out.find("sub/../sub/copy.py:1 weigh_items  ~  orig.py:13 weigh_items  combined="),
            std::string::npos)
      << inside.out;
  EXPECT_EQ(inside.err, "");
}
