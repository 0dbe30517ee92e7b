// The glob set against one-by-one matching: every shape the set tests
// without an automaton, folder-only globs, chunks of the RE2 sets, and
// generated lists of hostile globs must give the same last match as testing
// each glob's regular expression in turn.
#include <gtest/gtest.h>

#include <random>

#include "discover/glob.h"
#include "discover/glob_set.h"
#include "discover/ignore_file.h"

using namespace velmora;

namespace {

// Builds an ignore list and fails the test on any line that add_ignore_line rejects, so every
// group below uses only lines that parse.
IgnoreList list_of(const std::vector<std::string>& lines) {
  IgnoreList l;
  for (const std::string& line : lines) EXPECT_FALSE(add_ignore_line(l, line)) << line;
  return l;
}

// Builds the set once, then compares it with last_match_plain for every path, both as a file and
// as a folder, because folder-only lines can match only the second.
void expect_agreement(const IgnoreList& l, const std::vector<std::string>& paths, const char* what) {
  GlobSet set = build_glob_set(l.patterns);
  for (const std::string& p : paths)
    for (bool is_dir : {false, true})
      EXPECT_EQ(last_match(set, p, is_dir), last_match_plain(l.patterns, p, is_dir))
          << what << ": " << p << (is_dir ? " (folder)" : "");
}

// Draws a length from 1 to max_len and fills it from alphabet, so the result is never empty.
std::string random_text(std::mt19937& rng, std::string_view alphabet, size_t max_len) {
  size_t n = 1 + rng() % max_len;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

}  // namespace

// Each glob must compile to the given shape and literal, the fixed text the shape compares
// against. Regex is the fallback, and it leaves the literal empty.
TEST(Glob, CommonShapesNeedNoAutomaton) {
  struct Case {
    const char* glob;
    Glob::Shape shape;
    const char* literal;
  };
  for (Case c : {Case{"src/a.py", Glob::Shape::Exact, "src/a.py"}, Case{"**", Glob::Shape::Everything, ""},
                 Case{"**/cache", Glob::Shape::Basename, "cache"}, Case{"**/*.py", Glob::Shape::Extension, ".py"},
                 Case{"**/*.tar.gz", Glob::Shape::BasenameSuffix, ".tar.gz"},
                 Case{"**/*_test", Glob::Shape::BasenameSuffix, "_test"},
                 Case{"**/*****q", Glob::Shape::BasenameSuffix, "q"}, Case{"**/*", Glob::Shape::BasenameSuffix, ""},
                 Case{"logs/**/*", Glob::Shape::Prefix, "logs/"}, Case{"a/b\\*/**/*", Glob::Shape::Prefix, "a/b*/"},
                 Case{"**/a?b", Glob::Shape::Regex, ""}, Case{"**/x/**/*", Glob::Shape::Regex, ""},
                 Case{"a/*/b", Glob::Shape::Regex, ""}}) {
    Result<Glob> g = compile_glob(c.glob);
    ASSERT_TRUE(g.is_ok()) << c.glob;
    EXPECT_EQ(g.value->shape, c.shape) << c.glob;
    EXPECT_EQ(g.value->literal, c.literal) << c.glob;
  }
}

TEST(GlobSet, EveryShapeAgreesWithOneByOneMatching) {
  struct Group {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> paths;
  };
  // Each group mixes negated, anchored and folder-only lines with paths that hit and miss them.
  // The paths include an empty one and one holding a newline.
  std::vector<Group> groups = {
      {"literals and negation",
       {"a.py", "/src/b.py", "!src/b.py", "cache", "cache/", "!x/cache"},
       {"a.py", "d/a.py", "src/b.py", "src/a.py", "cache", "x/cache", "y/cache", "cache.py", ""}},
      {"extensions and suffixes",
       {"*.py", "!keep*.py", "*.tar.gz", "*_test.ts", "!*.gz", "*q", "*", "!*.md"},
       {"m.py", "d/keep1.py", "x.tar.gz", "a/b.gz", "a_test.ts", "test.ts", "deep/sq", "q", "r.md", ".py", "a.b/c"}},
      {"prefixes and everything",
       {"logs/**", "!logs/keep/**", "/out/**", "a/b/**", "**", "!**/*.ts", "a/b/c/**"},
       {"logs/x", "logs/keep/y.py", "logs/keepx", "out/a/b.py", "x/out/a.py", "a/b/c/d.ts", "a/b/x.ts", "a/bc"}},
      {"automaton globs with folder-only lines",
       {"[abc]?.py", "!b*.py", "src/*/gen/", "a/**/tmp/", "{x,y/**}/z", "te*t.py", "[!a-c]*.py/"},
       {"a1.py", "bq.py", "dz.py", "src/k/gen", "a/tmp", "a/b/c/tmp", "x/z", "y/u/v/z", "test.py", "te/t.py"}},
      {"non-ASCII and odd bytes",
       {"[é]x", "caf\xC3\xA9.py", "*\xC3\xA9", "[\xC3\xA0-\xC3\xA9]", "\\*lit", "\\[x]", "sp\\ "},
       {"\xC3\xA9x", "\xC3x", "caf\xC3\xA9.py", "d/ab\xC3\xA9", "\xC3\xA0", "*lit", "alit", "[x]", "x", "sp ", "a\nb"}},
  };
  for (const Group& g : groups) expect_agreement(list_of(g.lines), g.paths, g.what);
}

TEST(GlobSet, HostileGeneratedListsAgreeAcrossChunks) {
  // Lists long enough to span several RE2 sets, so that the last match must
  // be found across chunk boundaries, with negation and folder-only lines.
  std::mt19937 rng(20261216);
  // Two rounds of 700 random lines each, enough to span several chunks.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 700; ++i) {
      std::string line = random_text(rng, "abc*?/", 12);
      if (rng() % 4 == 0) line = "!" + line;
      if (rng() % 5 == 0) line += "/";
      if (line.find_first_of("abc") == std::string::npos) line += "a";  // no line matches everything
      lines.push_back(line);
    }
    IgnoreList l;
    // Errors are not checked here; the assertion below only requires that more than 600 of the 700
    // lines were kept.
    for (const std::string& line : lines) add_ignore_line(l, line);
    ASSERT_GT(l.patterns.size(), 600u);
    std::vector<std::string> paths;
    // Paths use only a, b, c and slashes, so they can meet the generated lines.
    for (int i = 0; i < 80; ++i) paths.push_back(random_text(rng, "abc/", 16));
    expect_agreement(l, paths, "generated");
  }
}

TEST(GlobSet, ManyStarsStayOneStar) {
  // One line of 5000 stars then q, and one anchored line with 3000-star runs around a and b. Each
  // run must act as a single star.
  std::vector<std::string> lines = {std::string(5000, '*') + "q", std::string("/").append(3000, '*').append("a*").append(3000, '*').append("b")};
  IgnoreList l = list_of(lines);
  // Stars with no slash collapse into one, so the first line becomes a basename-suffix pattern and
  // needs no automaton.
  EXPECT_EQ(l.patterns[0].glob.shape, Glob::Shape::BasenameSuffix);
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "d" + std::to_string(i) + "/";
  // The paths include a thirty-folder chain and a 4000-character name, checking that the collapsed
  // patterns match exactly what one-by-one matching does.
  expect_agreement(l, {deep + "q", deep + "x", "xaxb", "ab", "a/b", std::string(4000, 'a') + "b", "q"}, "stars");
}
