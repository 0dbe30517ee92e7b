// End-to-end checks of --fragments on small trees: copied blocks inside
// functions, type declarations and test callbacks that units cannot see, and
// what must not be reported (regions inside a reported unit pair, a list
// against itself, regions below the minimum).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.h"

using namespace velmora::test;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Returns the fixture path as a string so it can go straight into a command's argument list.
std::string tree(const std::string& name) { return fixture("fragments/" + name).string(); }

// Runs velmora with empty stdin and records a non-fatal failure, with stderr attached, on any
// non-zero exit. It still returns the result, so the caller's output checks run too. An empty
// `cwd` is passed through to `run_velmora` unchanged.
RunResult ok_run(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  RunResult r = run_velmora(args, "", cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// Each tree has no unit pair at all, so the plain `--pairs` output reports 0 pairs. `--fragments`
// must leave that text byte for byte and only append its own section. For "py" that section is one
// 14-line region (6-19, 16-29), above the default 10-line minimum.
TEST(Fragments, ScanFindsWhatUnitsCannotSee) {
  struct Case {
    const char* tree;
    const char* pairs_text;  // what --fragments adds to --pairs
  } cases[] = {
      // A 14-line validation block pasted into two different functions, every
      // name and message changed.
      {"py", "\n1 fragment pairs (>= 10 lines)\nfragment  accounts.py:6-19  ~  profiles.py:16-29  103 tokens\n"},
      // A 20-line interface and a conditional type, the type names changed:
      // no unit at all.
      {"ts", "\n1 fragment pairs (>= 10 lines)\nfragment  create.svelte.ts:3-32  ~  inject.ts:3-32  195 tokens\n"},
      // A test suite inside anonymous describe/it callbacks.
      {"suites",
       "\n1 fragment pairs (>= 10 lines)\nfragment  parse.test.ts:4-22  ~  parse_loose.test.ts:4-22  215 tokens\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    // The plain output is both checked on its own and used as the expected prefix of the fragment
    // run.
    std::string plain = ok_run({"scan", tree(c.tree), "--pairs"}).out;
    EXPECT_NE(plain.find(" 0 similar pairs"), std::string::npos) << plain;
    EXPECT_EQ(ok_run({"scan", tree(c.tree), "--pairs", "--fragments"}).out, plain + c.pairs_text);
  }
}

// Each case runs `scan --pairs --fragments` plus the case's arguments and compares everything
// after the first blank line with `tail`.
TEST(Fragments, ScanLeavesOutExplainedShiftedAndShortRegions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      // The functions are a reported pair: the region inside them is not repeated.
      {"inside a unit pair", {tree("unitpair")}, "\n0 fragment pairs (>= 10 lines)\n"},
      // Thirty imports and a list of thirty names, and two enums of thirty
      // members: a list against itself one line down, or two lists of one
      // shape, are no copies.
      {"lists", {tree("imports")}, "\n0 fragment pairs (>= 10 lines)\n"},
      // A unit marked `velmora: ignore` is out of the fragment pass too.
      {"silenced", {tree("silenced")}, "\n0 fragment pairs (>= 10 lines)\n"},
      // The Python block spans 14 lines.
      {"below the minimum", {tree("py"), "--min-fragment-lines", "15"}, "\n0 fragment pairs (>= 15 lines)\n"},
      {"at the minimum", {tree("py"), "--min-fragment-lines", "14"},
       "\n1 fragment pairs (>= 14 lines)\nfragment  accounts.py:6-19  ~  profiles.py:16-29  103 tokens\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"scan", "--pairs", "--fragments"};
    // The tree and any `--min-fragment-lines` come after the flags, so options given after a root
    // must also be honoured.
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out = ok_run(args).out;
    // `find("\n\n") + 1` points at the second newline of the blank line, which matches the leading
    // "\n" of every `tail`.
    ASSERT_GE(out.size(), std::string(c.tail).size());
    EXPECT_EQ(out.substr(out.find("\n\n") + 1), c.tail) << out;
  }
  // The unit pair itself is still there.
  EXPECT_NE(ok_run({"scan", "--pairs", "--fragments", tree("unitpair")}).out.find("a.py:1-15 load_table  ~  b.py:1-15"),
            std::string::npos);
}

// Copying both trees into one temporary folder and scanning the relative roots "py" and "ts" makes
// each file print with its root prefix, such as "py/accounts.py". In text and in JSON groups, the
// 195-token group comes before the 103-token one. The `--pairs` JSON instead puts the py pair at
// index 0.
TEST(Fragments, ScanGroupsTextAndJson) {
  TempDir dir;
  for (const char* sub : {"py", "ts"})
    fs::copy(tree(sub), dir / sub, fs::copy_options::recursive);
  EXPECT_EQ(ok_run({"scan", "py", "ts", "--fragments"}, dir.path).out,
            "4 units scanned, 0 duplicate groups (0 pairs, score >= 0.6)\n"
            "\n2 fragment groups (2 pairs, >= 10 lines)\n"
            "\nfragment group 1 \u2014 2 regions, 29 lines, 195 tokens\n"
            "  ts/create.svelte.ts:3-32\n"
            "  ts/inject.ts:3-32\n"
            "\nfragment group 2 \u2014 2 regions, 14 lines, 103 tokens\n"
            "  py/accounts.py:6-19\n"
            "  py/profiles.py:16-29\n");
  json groups = json::parse(ok_run({"scan", "py", "ts", "--fragments", "--json"}, dir.path).out);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1], json::parse(R"({"kind": "fragment", "tokens": 103, "lines": 14, "regions": [
      {"file": "py/accounts.py", "start_line": 6, "end_line": 19},
      {"file": "py/profiles.py", "start_line": 16, "end_line": 29}]})"));
  json pairs = json::parse(ok_run({"scan", "py", "ts", "--fragments", "--json", "--pairs"}, dir.path).out);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], json::parse(R"({"kind": "fragment", "tokens": 103,
      "first": {"file": "py/accounts.py", "start_line": 6, "end_line": 19},
      "second": {"file": "py/profiles.py", "start_line": 16, "end_line": 29}})"));
  // With --fail-on-found a fragment alone fails the gate.
  EXPECT_EQ(run_velmora({"scan", "py", "--fail-on-found"}, "", dir.path).status, 0);
  EXPECT_EQ(run_velmora({"scan", "py", "--fragments", "--fail-on-found"}, "", dir.path).status, 1);
}

// A `velmora.toml` in the working directory enables the fragment pass without the flag. Its
// minimum of 12 still admits the 14-line block.
TEST(Fragments, ConfigFileTurnsThemOn) {
  TempDir dir;
  fs::copy(tree("py"), dir / "py", fs::copy_options::recursive);
  write_file(dir / "velmora.toml", "[scan]\nfragments = true\nmin-fragment-lines = 12\n");
  EXPECT_NE(ok_run({"scan", "py", "--pairs"}, dir.path).out.find("1 fragment pairs (>= 12 lines)"), std::string::npos);
}

TEST(Fragments, ReviewShowsAFragmentTierAfterTheUnitTiers) {
  std::string brief = ok_run({"review", tree("py"), "--fragments", "--brief"}).out;
  EXPECT_NE(brief.find("Groups: 0 identical, 0 near-copy, 0 similar, 1 fragment.\n\n"
                       "G1 FRAGMENT 14 lines x2: accounts.py:6-19 | profiles.py:16-29\n"),
            std::string::npos)
      << brief;
  std::string full = ok_run({"review", tree("py"), "--fragments", "--preview-lines", "2"}).out;
  EXPECT_NE(full.find("## G1 [FRAGMENT] 14 lines, 103 tokens · 2 regions\n"
                      "- accounts.py:6-19\n"
                      "- profiles.py:16-29\n"
                      "diff (first vs second, 0% of lines equal):\n"),
            std::string::npos)
      << full;
  EXPECT_NE(full.find("preview of accounts.py:6-19:\n```\n    6|     errors = {}\n"
                      "    7|     name = form.get(\"name\", \"\").strip()\n      | … \n```\n"),
            std::string::npos)
      << full;
  // The unit tiers come first; --tier fragment keeps the fragments only.
  std::string both = ok_run({"review", tree("unitpair"), tree("py"), "--fragments", "--brief"}).out;
  EXPECT_LT(both.find("G1 IDENTICAL"), both.find("G2 FRAGMENT")) << both;
  std::string only = ok_run({"review", tree("unitpair"), tree("py"), "--fragments", "--brief", "--tier", "fragment"}).out;
  EXPECT_EQ(only.find("IDENTICAL 0"), std::string::npos) << only;
  EXPECT_NE(only.find("G1 FRAGMENT"), std::string::npos) << only;
  // Without --fragments the page has no trace of them.
  EXPECT_EQ(ok_run({"review", tree("py")}).out.find("FRAGMENT"), std::string::npos);
}

// The JSON page counts fragments under `tier_counts` only when `--fragments` is given, as the last
// check shows. Each group carries tier, kind, line count, members, a diff and a 16-character id.
TEST(Fragments, ReviewJsonNamesTheRegions) {
  json page = json::parse(ok_run({"review", tree("ts"), "--fragments", "--json"}).out);
  EXPECT_EQ(page["tier_counts"]["fragment"], 1);
  const json& g = page["groups"][0];
  EXPECT_EQ(g["tier"], "fragment");
  EXPECT_EQ(g["kind"], "fragment");
  EXPECT_EQ(g["lines"], 29);
  EXPECT_EQ(g["members"][1]["file"], "inject.ts");
  EXPECT_EQ(g["members"][1]["start_line"], 3);
  EXPECT_EQ(g["diff"]["first"]["location"], "create.svelte.ts:3-32");
  EXPECT_FALSE(g["diff"]["textually_identical"].get<bool>());
  EXPECT_EQ(g["id"].get<std::string>().size(), 16u);
  EXPECT_FALSE(json::parse(ok_run({"review", tree("ts"), "--json"}).out)["tier_counts"].contains("fragment"));
}

// The repository is the py tree. The diff claims profiles.py as a new file added whole, so its
// hunk header reads "+1,N", where N is the file's count of newlines.
TEST(Fragments, DiffReportsAddedRegionsThatCopyExistingOnes) {
  TempDir dir;
  fs::copy(tree("py"), dir / "repo", fs::copy_options::recursive);
  std::string added = read_file(dir / "repo/profiles.py");
  size_t lines = std::count(added.begin(), added.end(), '\n');
  std::string diff = "--- /dev/null\n+++ b/profiles.py\n@@ -0,0 +1," + std::to_string(lines) + " @@\n";
  // Each line is copied with its own newline and prefixed with '+'.
  for (size_t at = 0; at < added.size();) {
    size_t nl = added.find('\n', at);
    diff += '+';
    diff.append(added, at, nl + 1 - at);
    at = nl + 1;
  }
  write_file(dir / "add.diff", diff);
  struct Case {
    std::vector<std::string> extra;
    std::string out;
  } cases[] = {
      {{}, "no similar code found (3 new/changed units checked)\n"},
      {{"--fragments"}, "fragment profiles.py:16-29  ~  accounts.py:6-19  14 lines, 103 tokens\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"diff", "--repo", "repo", "--diff", "add.diff"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(ok_run(args, dir.path).out, c.out);
  }
  // A diff that adds lines elsewhere reports no fragment.
  write_file(dir / "other.diff", "--- a/profiles.py\n+++ b/profiles.py\n@@ -1,0 +2,1 @@\n+import os\n");
  EXPECT_EQ(ok_run({"diff", "--repo", "repo", "--diff", "other.diff", "--fragments"}, dir.path).out,
            "no similar code found (0 new/changed units checked)\n");
  // In JSON, "first" is the changed file and "second" the existing region it copies.
  json list = json::parse(ok_run({"diff", "--repo", "repo", "--diff", "add.diff", "--fragments", "--json"}, dir.path).out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["kind"], "fragment");
  EXPECT_EQ(list[0]["first"]["file"], "profiles.py");
  EXPECT_EQ(list[0]["second"]["start_line"], 6);
}

// SARIF lists two rules for a plain scan. `--fragments` appends "duplicate-fragment" as the third,
// and each result's `ruleIndex` (2) must point at it.
TEST(Fragments, SarifCarriesAFragmentRuleOnlyWhenAsked) {
  json plain = json::parse(ok_run({"scan", tree("ts"), "--sarif"}).out);
  EXPECT_EQ(plain["runs"][0]["tool"]["driver"]["rules"].size(), 2u);
  json log = json::parse(ok_run({"scan", tree("ts"), "--sarif", "--fragments"}).out);
  const json& run = log["runs"][0];
  ASSERT_EQ(run["tool"]["driver"]["rules"].size(), 3u);
  EXPECT_EQ(run["tool"]["driver"]["rules"][2]["id"], "duplicate-fragment");
  ASSERT_EQ(run["results"].size(), 1u);
  const json& res = run["results"][0];
  EXPECT_EQ(res["ruleId"], "duplicate-fragment");
  EXPECT_EQ(res["ruleIndex"], 2);
  EXPECT_EQ(res["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "create.svelte.ts");
  EXPECT_EQ(res["locations"][0]["physicalLocation"]["region"]["startLine"], 3);
  EXPECT_EQ(res["relatedLocations"][0]["physicalLocation"]["artifactLocation"]["uri"], "inject.ts");
  EXPECT_EQ(res["message"]["text"],
            "lines create.svelte.ts:3-32 (29 lines) is copied in 1 other place: [lines inject.ts:3-32](1).");
  // The fingerprint follows the code, not its lines.
  TempDir dir;
  fs::copy(tree("ts"), dir / "ts", fs::copy_options::recursive);
  std::string moved = "// a note\n\n" + read_file(dir / "ts/inject.ts");
  write_file(dir / "ts/inject.ts", moved);
  json again = json::parse(ok_run({"scan", "ts", "--sarif", "--fragments"}, dir.path).out);
  EXPECT_EQ(again["runs"][0]["results"][0]["partialFingerprints"], res["partialFingerprints"]);
}

}  // namespace
