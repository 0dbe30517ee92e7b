// Ignore patterns, checked against git itself: each case builds a small tree
// with .gitignore files, asks `git check-ignore` which files it ignores, and
// compares with the files our walker leaves out. Cases git does not cover
// (alternatives, patterns that do not parse, the global excludes setting)
// are checked on the matcher directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "discover/ignore.h"
#include "discover/walk.h"
#include "support.h"
#include "walk_env.h"

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// One comparison with git: the ignore files to write, and the files whose ignored state git and
// the walker must agree on.
struct OracleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> ignore_files;  // relative path, content
  std::vector<std::string> files;                                 // source files to create
};

// A folder chain `depth` deep below `top`, as a path prefix.
std::string deep_folder(const std::string& top, int depth) {
  // For example, deep_folder("b", 2) gives b/d0/d1/, always ending with a slash.
  std::string p = top;
  for (int i = 0; i < depth; ++i) p += "/d" + std::to_string(i);
  return p + "/";
}

// One line of five thousand stars then "q": it must cost one star, and
// still ignore every folder whose name ends in "q", at any depth.
OracleCase hostile_stars_case() {
  // The thirty-deep path comes last: git check-ignore 2.39 crashes when an
  // ignored path follows a path that deep in one run.
  return {"five thousand stars then q",
          {{".gitignore", std::string(5000, '*') + "q\n"}},
          {"a.py", "xq/a.py", deep_folder("b", 20) + "zq/d.py", "b/q/e.py", "b/qq.py", deep_folder("b", 30) + "c.py"}};
}

// Ten thousand generated lines over a, b, c, "*", "?" and "/", some negated
// or folder-only, against names over the same letters at several depths.
OracleCase hostile_random_case() {
  // A fixed seed makes the generated lines and files the same on every run, so a failure repeats.
  std::mt19937 rng(24);
  std::string text;
  // word draws a length from 1 to max_len from the shared generator and fills it from alphabet.
  auto word = [&](size_t max_len, std::string_view alphabet) {
    std::string w;
    for (size_t n = 1 + rng() % max_len; n-- > 0;) w += alphabet[rng() % alphabet.size()];
    return w;
  };
  for (int i = 0; i < 10000; ++i) {
    std::string line = word(40, "abc*?");
    // Lines that would match every name say little; anchored lines are kept rarer.
    if (line.find_first_of("abc") == std::string::npos || line.size() < 6) continue;
    // About one line in fifty gets a short leading folder, which makes it anchored.
    if (rng() % 50 == 0) line = word(3, "abc") + "/" + line;
    // About one line in ten is negated, and separately one in ten is made folder-only.
    if (rng() % 10 == 0) line = "!" + line;
    if (rng() % 10 == 0) line += "/";
    text += line + "\n";
  }
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) {
    std::string f;
    // Each file sits zero to three folders deep, with an .py name over a, b and c.
    for (int depth = static_cast<int>(rng() % 4); depth-- > 0;) f += word(8, "abc") + "/";
    files.push_back(f + word(12, "abc") + ".py");
  }
  files.push_back(deep_folder("abc", 30) + "cab.py");  // last, as above
  return {"ten thousand generated globs", {{".gitignore", text}}, files};
}

// The table is built once on first call and reused, including the two large generated cases.
const std::vector<OracleCase>& oracle_cases() {
  // Cases cover anchoring, folder-only lines, classes, double stars, escapes, nested .gitignore
  // files and .git/info/exclude, each with files on both sides of the patterns.
  static const std::vector<OracleCase> cases = {
      {"negation", {{".gitignore", "*.py\n!keep.py\n"}}, {"a.py", "keep.py", "sub/keep.py", "sub/b.py", "c.ts"}},
      {"leading slash anchors", {{".gitignore", "/top.py\n"}}, {"top.py", "sub/top.py"}},
      {"inner slash anchors", {{".gitignore", "sub/x.py\n"}}, {"sub/x.py", "other/sub/x.py", "x.py"}},
      {"trailing slash is folders only",
       {{".gitignore", "out/\nd.py/\nf.py/\n"}},
       {"out/a.py", "deep/out/b.py", "out.py", "d.py/inner.py", "f.py"}},
      {"star stays within a component",
       {{".gitignore", "te*t.py\nlib/*.py\n"}},
       {"test.py", "tet.py", "te/t.py", "x/teast.py", "lib/a.py", "lib/deep/b.py"}},
      {"question mark", {{".gitignore", "?.py\n"}}, {"a.py", "ab.py", "sub/c.py"}},
      {"classes",
       {{".gitignore", "[ab]1.py\n[!x-z]2.py\n[^c]3.py\n[0-9]n.py\n[]q]r.py\n[m-]s.py\n"}},
       {"a1.py", "c1.py", "a2.py", "y2.py", "c3.py", "d3.py", "5n.py", "xn.py", "]r.py", "qr.py", "pr.py", "-s.py",
        "ms.py", "ns.py"}},
      {"leading double star",
       {{".gitignore", "**/cache\n**/foo/bar.py\n"}},
       {"cache/a.py", "x/y/cache/b.py", "cache.py", "foo/bar.py", "a/foo/bar.py", "a/b/foo/bar.py", "foo/x/bar.py"}},
      {"inner double star",
       {{".gitignore", "a/**/b.py\n"}},
       {"a/b.py", "a/x/b.py", "a/x/y/b.py", "c/a/b.py", "a/bb.py"}},
      {"trailing double star",
       {{".gitignore", "logs/**\n!logs/keep.py\n"}},
       {"logs/a.py", "logs/x/y.py", "logs/keep.py", "xlogs/a.py"}},
      {"other double stars act like a star",
       {{".gitignore", "a**b.py\nq/**z.py\n"}},
       {"ab.py", "axxb.py", "a/b.py", "sub/axb.py", "q/z.py", "q/yz.py", "q/r/z.py"}},
      {"escapes",
       {{".gitignore", "\\#hash.py\n\\!bang.py\nlit\\*.py\nesc\\ \n"}},
       {"#hash.py", "!bang.py", "lit*.py", "litx.py", "esc /a.py", "esc/b.py"}},
      {"trailing spaces and comments",
       {{".gitignore", "# c.py\n\n   \ntrail.py   \n#hidden.py\nc.py\n"}},
       {"trail.py", "c.py", "#hidden.py", "d.py"}},
      {"carriage returns", {{".gitignore", "crlf.py\r\nother/\r\n"}}, {"crlf.py", "other/a.py", "plain.py"}},
      {"deeper file wins",
       {{".gitignore", "*.py\n"}, {"sub/.gitignore", "!keep.py\n"}},
       {"a.py", "sub/keep.py", "sub/other.py"}},
      {"deeper file ignores again",
       {{".gitignore", "!*.py\n"}, {"sub/.gitignore", "x.py\n"}},
       {"x.py", "sub/x.py", "sub/y.py"}},
      {"nested patterns are relative to their folder",
       {{"sub/.gitignore", "/only.py\ndeep/x.py\n"}},
       {"sub/only.py", "sub/deeper/only.py", "only.py", "sub/deep/x.py", "deep/x.py"}},
      {"file under an ignored folder stays ignored",
       {{".gitignore", "gone/\n!gone/keep.py\nlost\n!lost/keep.py\n"}},
       {"gone/keep.py", "gone/a.py", "lost/keep.py", "kept.py"}},
      {"whitelist folders and one extension",
       {{".gitignore", "*\n!*/\n!*.ts\n"}},
       {"a.py", "a.ts", "s/b.py", "s/b.ts"}},
      {"anchored star folders",
       {{".gitignore", "src/*/gen/\na/**/tmp/\n"}},
       {"src/a/gen/x.py", "src/a/b/gen/y.py", "src/gen/z.py", "lib/src/a/gen/w.py", "a/tmp/x.py", "a/b/c/tmp/y.py",
        "a/tmp.py", "tmp/z.py"}},
      {"three levels and the exclude file",
       {{".git/info/exclude", "ex*.py\n"},
        {".gitignore", "!ex2.py\nm*.py\n"},
        {"a/.gitignore", "!m1.py\n"},
        {"a/b/.gitignore", "m1.py\n"}},
       {"ex1.py", "ex2.py", "a/ex3.py", "m1.py", "a/m1.py", "a/m2.py", "a/b/m1.py", "a/b/c/m1.py", "a/b/n.py"}},
      {"folder-only star pattern", {{".gitignore", "*_tmp/\n**/vendor/\n"}}, {"x_tmp/a.py", "x_tmp.py", "vendor/a.py", "a/vendor/b.py"}},
      hostile_stars_case(),
      hostile_random_case(),
  };
  return cases;
}

// The files git ignores, by `git check-ignore --no-index` on the tree.
std::vector<std::string> git_env(const fs::path& home) {
  // Points HOME and XDG_CONFIG_HOME at the test's folder and turns off the system config, so no
  // user or system git setting changes what git ignores.
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "xdg").string(), "GIT_CONFIG_NOSYSTEM=1"};
}

std::set<std::string> git_ignored(const fs::path& root, const fs::path& home, const std::vector<std::string>& files) {
  std::vector<std::string> env = git_env(home);
  std::string input;
  // Paths are separated by NUL bytes to match the -z flag.
  for (const auto& f : files) input += f + '\0';
  // --no-index matches patterns without needing tracked files. -v with -n prints one record for
  // every path, matched or not, and --stdin reads the list from input.
  RunResult r = run_program({"git", "check-ignore", "--no-index", "-v", "-n", "-z", "--stdin"}, input, root, env);
  // git check-ignore exits 1 when it finds no ignored path, so that status is accepted too.
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
  // Records of four NUL-terminated fields: source, line, pattern, path.
  std::vector<std::string> fields;
  size_t start = 0;
  // Splits the output at each NUL; any text after the last NUL is dropped.
  for (size_t nul; (nul = r.out.find('\0', start)) != std::string::npos; start = nul + 1)
    fields.push_back(r.out.substr(start, nul - start));
  std::set<std::string> ignored;
  for (size_t i = 0; i + 3 < fields.size(); i += 4)
    if (!fields[i].empty() && fields[i + 2].rfind('!', 0) != 0) ignored.insert(fields[i + 3]);
  // With -n every input path yields one record of four fields, so a shorter output means records
  // went missing.
  EXPECT_EQ(fields.size(), files.size() * 4);
  return ignored;
}

// True when a git executable runs and exits with 0.
bool have_git() { return run_program({"git", "--version"}).status == 0; }

}  // namespace

TEST(IgnoreOracle, WalkerLeavesOutExactlyWhatGitIgnores) {
  if (!have_git()) GTEST_SKIP() << "git is not installed";
  for (const OracleCase& c : oracle_cases()) {
    TempDir tmp;
    // The repository and the home folder are siblings, so the home's config files stay outside the
    // walked tree.
    fs::path root = tmp / "tree", home = tmp / "home";
    fs::create_directories(home);
    fs::create_directories(root);
    // The repository makes check-ignore root its patterns at the tree and read .git/info/exclude,
    // which one case writes.
    RunResult init = run_program({"git", "init", "-q"}, "", root, git_env(home));
    ASSERT_EQ(init.status, 0) << init.err;
    // Source files are written first and the ignore files last, each through write_file.
    for (const auto& f : c.files) write_file(root / f, "x = 1\n");
    for (const auto& [rel, content] : c.ignore_files) write_file(root / rel, content);
    std::set<std::string> ignored = git_ignored(root, home, c.files);
    std::vector<fs::path> found;
    {
      // ScopedHome gives the walker the same home and XDG folder as git, only for the walk inside
      // this block.
      ScopedHome scoped(home, home / "xdg");
      found = walk_files(root, {});
    }
    std::set<std::string> kept;
    // Walker results become root-relative paths so they can be compared with the case's file list.
    for (const auto& p : found) kept.insert(p.lexically_relative(root).string());
    for (const auto& f : c.files) {
      bool git_says_ignored = ignored.count(f) > 0;
      EXPECT_EQ(kept.count(f) == 0, git_says_ignored) << c.name << ": " << f << " (git: "
                                                      << (git_says_ignored ? "ignored" : "kept") << ")";
    }
    // Every case must exercise both outcomes, or it proves little.
    EXPECT_FALSE(ignored.empty()) << c.name;
    EXPECT_LT(ignored.size(), c.files.size()) << c.name;
  }
}

namespace {

// This helper drops add_ignore_line errors, unlike the list_of above, which fails on them.
IgnoreList list_of(std::initializer_list<const char*> lines) {
  IgnoreList l;
  for (const char* line : lines) add_ignore_line(l, line);
  return l;
}

}  // namespace

TEST(IgnoreMatcher, AlternativesMatchAnyBranch) {
  IgnoreList ext = list_of({"*.{py,ts}"});
  EXPECT_EQ(match_list(ext, "m.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(ext, "d/m.ts", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(ext, "m.tsx", false), IgnoreVerdict::None);
  IgnoreList dirs = list_of({"/src/{a,b/**}/x.py"});
  EXPECT_EQ(match_list(dirs, "src/a/x.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(dirs, "src/b/c/d/x.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(dirs, "src/c/x.py", false), IgnoreVerdict::None);
  EXPECT_EQ(match_list(dirs, "lib/src/a/x.py", false), IgnoreVerdict::None);
}

TEST(IgnoreMatcher, LinesThatDoNotParseAreDroppedAndNamed) {
  struct Bad {
    const char* line;
    const char* reason;
  };
  IgnoreList l;
  // Each bad line must return an error that quotes the line and gives one cause. The non-ASCII
  // range counts as reversed because its first character comes after a.
  for (Bad bad : {Bad{"[abc", "unclosed character class"}, Bad{"a{b", "unclosed alternatives"},
                  Bad{"{a,{b}}", "nested alternatives"}, Bad{"[z-a].py", "reversed range in character class"},
                  Bad{"[\xC3\xA9-a]", "reversed range in character class"}, Bad{"trailing\\", "dangling escape"}}) {
    std::optional<Error> e = add_ignore_line(l, bad.line);
    ASSERT_TRUE(e) << bad.line;
    EXPECT_EQ(e->message, std::string("invalid glob \"") + bad.line + "\"");
    EXPECT_EQ(e->causes, std::vector<std::string>{bad.reason}) << bad.line;
  }
  // Rejected lines leave the list empty, and comment and blank lines add nothing and return no
  // error.
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(add_ignore_line(l, "# only a comment"));
  EXPECT_FALSE(add_ignore_line(l, "   "));
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(add_ignore_line(l, "ok.py"));
  EXPECT_EQ(l.patterns.size(), 1u);
}

TEST(IgnoreMatcher, ExcludeGlobErrorsNameTheGlob) {
  // exclude_glob_error gives the same causes as ignore lines under its own message, and accepts
  // double stars and alternatives.
  std::optional<Error> e = exclude_glob_error("src/[ab");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "invalid exclude glob \"src/[ab\"");
  EXPECT_EQ(e->causes, std::vector<std::string>{"unclosed character class"});
  EXPECT_FALSE(exclude_glob_error("**/generated/**"));
  EXPECT_FALSE(exclude_glob_error("{a,b}/*.py"));
}

TEST(IgnoreMatcher, LastMatchingLineDecidesAndFolderOnlyNeedsAFolder) {
  // Later lines override earlier ones: keep_not.py matches !keep*.py and then keep_not.py, so it
  // ends up ignored. cache/ applies only when is_dir is true.
  IgnoreList l = list_of({"*.py", "!keep*.py", "keep_not.py", "cache/"});
  EXPECT_EQ(match_list(l, "a/x.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(l, "a/keep1.py", false), IgnoreVerdict::Whitelist);
  EXPECT_EQ(match_list(l, "keep_not.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(l, "x/cache", true), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(l, "x/cache", false), IgnoreVerdict::None);
  EXPECT_EQ(match_list(l, "readme.md", false), IgnoreVerdict::None);
}

TEST(IgnoreMatcher, StarsOnLongNamesStayFast) {
  // Many stars against a long near-miss: the automaton never backtracks.
  IgnoreList l = list_of({"/*a*a*a*a*a*a*a*a*a*a*a*b"});
  // A 5000-character run of a's offers many ways to place the stars. Appending b must still match.
  std::string path(5000, 'a');
  EXPECT_EQ(match_list(l, path, false), IgnoreVerdict::None);
  EXPECT_EQ(match_list(l, path + "b", false), IgnoreVerdict::Ignore);
}

TEST(IgnoreFiles, TextStopsAtInvalidUtf8AndSkipsByteOrderMark) {
  IgnoreList l;
  // The leading byte order mark does not spoil first.py, and every line from the invalid bytes on
  // is dropped, third.py included.
  add_ignore_text(l, "\xEF\xBB\xBF" "first.py\nsecond.py\n\xFF\xFE bad\nthird.py\n");
  EXPECT_EQ(match_list(l, "first.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(l, "second.py", false), IgnoreVerdict::Ignore);
  EXPECT_EQ(match_list(l, "third.py", false), IgnoreVerdict::None);
}

TEST(IgnoreFiles, GlobalExcludesPathFollowsGitConfiguration) {
  TempDir tmp;
  fs::path home = tmp / "home", xdg = tmp / "xdg";
  fs::create_directories(home);
  {
    // With only HOME set, the path falls back to .config/git/ignore under home.
    ScopedHome scoped(home);
    EXPECT_EQ(global_excludes_path(), home / ".config/git/ignore");
  }
  {
    ScopedHome scoped(home, xdg);
    // With an XDG folder set, git/ignore under it is used instead.
    EXPECT_EQ(global_excludes_path(), xdg / "git/ignore");
    // An excludesFile in the XDG config replaces the default path.
    write_file(xdg / "git/config", "[core]\n\texcludesFile = \"/etc/from-xdg\"\n");
    EXPECT_EQ(global_excludes_path(), fs::path("/etc/from-xdg"));
    // ~/.gitconfig overrides the XDG config. Within it the key matches regardless of case, the
    // later of two settings wins, and a leading ~/ expands to home.
    write_file(home / ".gitconfig", "[user]\n\tname = x\n[core]\n  ExcludesFile=~/my ignore\n  excludesfile = ~/.my-ignore\n");
    EXPECT_EQ(global_excludes_path(), home / ".my-ignore");
  }
}

TEST(IgnoreMatcher, ListedWithFoldersSeesTheFoldersAbove) {
  // listed_with_folders also tests each folder above the path, so a folder-only line or a listed
  // folder covers every file beneath it.
  IgnoreList l = list_of({"**/__testfixtures__/**", "examples/", "/demo/*.py", "fixtures", "!fixtures/keep.py"});
  struct Case {
    const char* path;
    bool listed;
  };
  for (Case c : {Case{"pkg/__testfixtures__/a/b.ts", true}, Case{"__testfixtures__/b.ts", true},
                 Case{"src/examples/run.py", true},  // a folder-only line, met on a folder above
                 Case{"src/examples.py", false},     // ... and never on a file
                 Case{"demo/x.py", true}, Case{"lib/demo/x.py", false},  // anchored
                 Case{"a/fixtures/keep.py", true},   // a "!" line cannot re-include below a listed folder
                 Case{"fixtures", true}, Case{"src/app.py", false}})
    EXPECT_EQ(listed_with_folders(l, c.path), c.listed) << c.path;
  // An empty list lists nothing.
  EXPECT_FALSE(listed_with_folders(IgnoreList{}, "examples/x.py"));
}
