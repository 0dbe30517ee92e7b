// End-to-end checks of what a CI gate relies on: suppression comments,
// the baseline of accepted pairs, and the SARIF log (checked by the real
// SARIF validator when scripts/setup has installed it).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "support.h"

using namespace velmora::test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A function worth reporting when copied; `name` lets a test tell copies apart.
std::string parse_config(const std::string& name = "parse_config") {
  // The default name gives identical copies. Another name, such as load_config, gives a copy that
  // differs only in the function's name.
  return "def " + name +
         "(path, defaults):\n"
         "    result = dict(defaults)\n"
         "    with open(path) as handle:\n"
         "        for line in handle:\n"
         "            line = line.strip()\n"
         "            if not line or line.startswith(\"#\"):\n"
         "                continue\n"
         "            key, _, value = line.partition(\"=\")\n"
         "            result[key.strip()] = value.strip()\n"
         "    return result\n";
}

// A second, unrelated unit for tests that need one beside the parse_config copies.
std::string weigh_items() {
  return "def weigh_items(items, limit):\n"
         "    total = 0\n"
         "    for item in items:\n"
         "        if item > limit:\n"
         "            total += item * 2\n"
         "        else:\n"
         "            total -= 1\n"
         "    print(\"weighed\", len(items))\n"
         "    return total\n";
}

// Only the body of a TypeScript function. Callers wrap it in their own signature and closing
// brace, so two files can differ only in the function's name.
const char* kTsCopy =
    "  let total = 0;\n"
    "  for (const item of items) {\n"
    "    if (item.price > limit) {\n"
    "      total += item.price * 2;\n"
    "    } else {\n"
    "      total -= 1;\n"
    "    }\n"
    "  }\n"
    "  console.log('weighed', items.length);\n"
    "  return total;\n";

// The names of the units `velmora units` lists below `dir`.
std::set<std::string> unit_names(const fs::path& dir) {
  // A failing run is recorded, and parsing goes on with whatever it printed.
  auto r = run_velmora({"units", dir.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // The third field is the unit name. The set drops duplicates, so two units named kept count
    // once.
    std::istringstream fields(line);  // "file:start-end kind name (N tokens)"
    std::string span, kind, name;
    fields >> span >> kind >> name;
    names.insert(name);
  }
  return names;
}

// Produces assignments only, one per line (filler(2) is "SETTING_0 = 0\nSETTING_1 = 1\n"). It is
// used to move code down a file without adding a function.
std::string filler(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "SETTING_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return s;
}

}  // namespace

// One suppression case: the source is written to `file` in a fresh folder, and `listed` must equal
// the unit names left there.
struct SuppressCase {
  const char* what;
  const char* file;
  std::string source;
  std::set<std::string> listed;  // the units `units` still lists
};

TEST(Suppression, CommentsMarkUnitsAndFilesStringsNever) {
  const std::string body = "    value = compute(a, b)\n    return value\n";
  const std::vector<SuppressCase> cases = {
      {"above the decorators", "m.py",
       "# velmora: ignore\n@cache\n@trace(level=2)\ndef hidden(a, b):\n" + body + "\ndef kept(a, b):\n" + body,
       {"kept"}},
      {"between the decorators", "m.py", "@cache\n# velmora: ignore\n@trace\ndef hidden(a, b):\n" + body, {}},
      {"on the first line", "m.py", "def hidden(a, b):  # velmora: ignore  (generated twin)\n" + body +
       "\ndef kept(a, b):\n" + body, {"kept"}},
      {"in a string, not a comment", "m.py",
       "NOTE = '# velmora: ignore'\ndef kept(a, b):\n    '''velmora: ignore'''\n" + body, {"kept"}},
      {"trailing the code of the line above", "m.py", "x = 1  # velmora: ignore\ndef kept(a, b):\n" + body,
       {"kept"}},
      {"two lines above: too far", "m.py", "# velmora: ignore\n\ndef kept(a, b):\n" + body, {"kept"}},
      {"a longer word is no directive", "m.py", "# velmora: ignored\ndef kept(a, b):\n" + body, {"kept"}},
      {"a class, not its methods", "m.py",
       "# velmora: ignore\nclass Hidden:\n    def kept(self, a, b):\n" + std::string("    ") + body.substr(0, 29) +
           "\n        return value\n",
       {"kept"}},
      {"file-wide in the header", "m.py", "#!/usr/bin/env python\n# velmora: ignore-file -- vendored\n"
       "def hidden(a, b):\n" + body, {}},
      {"file-wide too deep in the file", "m.py", filler(25) + "# velmora: ignore-file\ndef kept(a, b):\n" + body,
       {"kept"}},
      {"TypeScript line comment", "m.ts",
       "// velmora: ignore\nexport function hidden(a: number) {\n  return a + 1;\n}\n"
       "function kept(a: number) {\n  return a + 1;\n}\n",
       {"kept"}},
      {"TypeScript decorated method and block comment", "m.ts",
       "class Store {\n  /* velmora: ignore */\n  @memo()\n  hidden(a: number) {\n    return a + 1;\n  }\n"
       "  kept(a: number) {\n    return a + 1;\n  }\n}\n",
       {"Store", "kept"}},
  };
  // A fresh folder per case, so the units of one case never show up in the next.
  for (const SuppressCase& c : cases) {
    TempDir dir;
    write_file(dir / c.file, c.source);
    EXPECT_EQ(unit_names(dir.path), c.listed) << c.what;
  }
}

// a.py holds the only unmarked parse_config and c.py the only unmarked weigh_items, so 2 units are
// scanned. The marked copies are left out both as queries and as candidates, no pair remains, and
// --fail-on-found exits 0.
TEST(Suppression, AMarkedCopyIsNeitherQueryNorCandidate) {
  TempDir dir;
  write_file(dir / "a.py", parse_config());
  write_file(dir / "b.py", "# velmora: ignore\n" + parse_config());
  write_file(dir / "c.py", weigh_items() + "\n\n" + "# velmora: ignore\n" + weigh_items());
  auto r = run_velmora({"scan", dir.path.string(), "--pairs", "--fail-on-found"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "2 units scanned, 0 similar pairs (>= 0.6)\n");
}

namespace {

// A small repository with one accepted pair (a.py and b.py hold the same
// function) and an unrelated unit.
struct BaselineRepo {
  TempDir dir;
  fs::path baseline() const { return dir / "baseline.json"; }
  BaselineRepo() {
    write_file(dir / "src/a.py", parse_config());
    write_file(dir / "src/b.py", "import os\n\n\n" + parse_config());
    write_file(dir / "src/other.py", weigh_items());
  }
  RunResult scan(std::vector<std::string> extra) const {
    std::vector<std::string> args{"scan", (dir / "src").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_velmora(args);
  }
};

}  // namespace

TEST(Baseline, FileListsEveryPairSortedWithVersionAndIdentities) {
  BaselineRepo repo;
  write_file(repo.dir / "src/c.py", parse_config());
  auto w = repo.scan({"--write-baseline", repo.baseline().string()});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out.substr(0, w.out.find('\n')), "4 units scanned, 1 duplicate groups (3 pairs, score >= 0.6)");
  json doc = json::parse(read_file(repo.baseline()));
  EXPECT_EQ(doc["version"], 1);
  ASSERT_EQ(doc["pairs"].size(), 3u);
  std::vector<std::string> sides;
  for (const json& p : doc["pairs"]) {
    for (const char* s : {"a", "b"}) {
      EXPECT_EQ(p[s]["kind"], "function");
      EXPECT_EQ(p[s]["name"], "parse_config");
      EXPECT_EQ(p[s]["located"].get<std::string>().size(), 16u);
      EXPECT_EQ(p[s]["content"].get<std::string>().size(), 16u);
    }
    sides.push_back(p["a"]["file"].get<std::string>() + "~" + p["b"]["file"].get<std::string>());
  }
  EXPECT_EQ(sides, (std::vector<std::string>{"a.py~b.py", "a.py~c.py", "b.py~c.py"}));
  // Writing again gives the same bytes: the file diffs only when pairs change.
  std::string first = read_file(repo.baseline());
  ASSERT_EQ(repo.scan({"--write-baseline", repo.baseline().string()}).status, 0);
  EXPECT_EQ(read_file(repo.baseline()), first);
}

// One baseline case. `change` edits the src folder after the baseline is written. `reported` is
// text the report must hold; when it is null, the summary must instead show the one known pair
// hidden.
struct BaselineCase {
  const char* what;
  std::function<void(const fs::path& src)> change;
  int status;           // of scan --baseline --fail-on-found
  const char* reported; // a file the report must name, or nullptr
};

// Moving, reformatting or commenting the code, and renaming or relocating a file, keep the known
// pair known, so the scan exits 0. Any new copy exits 1, including one in a file named like a
// known side (sub/b.py) and one added next to the known function in a.py.
TEST(Baseline, KnownPairsStayKnownNewCopiesFail) {
  const std::vector<BaselineCase> cases = {
      {"nothing changed", [](const fs::path&) {}, 0, nullptr},
      {"moved twenty lines down",
       [](const fs::path& s) { write_file(s / "a.py", filler(20) + "\n\n" + parse_config()); }, 0, nullptr},
      {"reformatted, commented, unrelated code edited",
       [](const fs::path& s) {
         std::string t = parse_config();
         // The 16 characters of "(path, defaults)" become a parameter list over four lines: the
         // layout changes, the code does not.
         t.replace(t.find("(path, defaults)"), 16, "(\n    path,\n    defaults,\n)");
         write_file(s / "b.py", "# config helpers\n" + t);
         write_file(s / "other.py", weigh_items() + "\n\ndef helper(x):\n    return x * 2\n");
       },
       0, nullptr},
      {"file renamed", [](const fs::path& s) { fs::rename(s / "b.py", s / "renamed.py"); }, 0, nullptr},
      {"file moved to a folder", [](const fs::path& s) {
         fs::create_directories(s / "pkg");
         fs::rename(s / "a.py", s / "pkg/a.py");
       }, 0, nullptr},
      {"a new copy", [](const fs::path& s) { write_file(s / "c.py", parse_config()); }, 1, "c.py"},
      {"a new copy named like a known side",
       [](const fs::path& s) { write_file(s / "sub/b.py", parse_config()); }, 1, "sub/b.py"},
      {"a new copy inside a known file",
       [](const fs::path& s) { write_file(s / "a.py", parse_config() + "\n\n" + parse_config("load_config")); },
       1, "load_config"},
  };
  // A fresh repository per case, with its baseline written before the change.
  for (const BaselineCase& c : cases) {
    BaselineRepo repo;
    ASSERT_EQ(repo.scan({"--write-baseline", repo.baseline().string()}).status, 0);
    c.change(repo.dir / "src");
    auto r = repo.scan({"--baseline", repo.baseline().string(), "--fail-on-found", "--pairs"});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    if (c.reported) EXPECT_NE(r.out.find(c.reported), std::string::npos) << c.what << "\n" << r.out;
    else EXPECT_NE(r.out.find(", 0 similar pairs (>= 0.6; 1 known pairs hidden by the baseline)\n"),
                   std::string::npos) << c.what << "\n" << r.out;
  }
}

// The review's first line counts three units and hides the one known pair, leaving 0 candidate
// groups.
TEST(Baseline, ReviewAndDiffLeaveKnownPairsOut) {
  BaselineRepo repo;
  fs::path src = repo.dir / "src";
  ASSERT_EQ(repo.scan({"--write-baseline", repo.baseline().string()}).status, 0);
  auto review = run_velmora({"review", src.string(), "--baseline", repo.baseline().string()});
  EXPECT_EQ(review.status, 0) << review.err;
  EXPECT_EQ(review.out.substr(0, review.out.find('\n')),
            "# velmora review — 3 units scanned, 0 candidate groups (showing 0; 1 known pairs hidden by the baseline)");

  // b.py's function is the new code of the diff; the pair is known.
  std::string diff = "diff --git a/b.py b/b.py\n--- a/b.py\n+++ b/b.py\n@@ -3,0 +4,10 @@\n";
  for (int i = 0; i < 10; ++i) diff += "+x\n";
  auto known = run_velmora({"diff", "--repo", src.string(), "--baseline", repo.baseline().string()}, diff);
  EXPECT_EQ(known.status, 0) << known.err;
  EXPECT_EQ(known.out, "no similar code found (1 new/changed units checked; 1 known pairs hidden by the baseline)\n");
  auto plain = run_velmora({"diff", "--repo", src.string()}, diff);
  // rfind(..., 0) == 0 is a starts-with test: without the baseline, the same diff reports b.py's
  // function against a.py's.
  EXPECT_EQ(plain.out.rfind("b.py:4 parse_config  ~  a.py:1 parse_config  combined=", 0), 0u) << plain.out;
}

// Empty content means the file is absent. Each case must exit 1, print nothing on standard output,
// and print the expected message with the file's path in place of {}.
TEST(Baseline, UnreadableOrForeignFilesAreErrors) {
  BaselineRepo repo;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Error: reading baseline {}\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {"[1, 2]", "Error: reading baseline {}\n\nCaused by:\n    no format version\n"},
      {"{\"version\": 2, \"pairs\": []}",
       "Error: reading baseline {}\n\nCaused by:\n    format version 2 is not supported (this velmora reads "
       "version 1)\n"},
      {"{\"version\": 1, \"pairs\": [{\"a\": {}}]}",
       "Error: reading baseline {}\n\nCaused by:\n    pair 1 needs sides \"a\" and \"b\" with file, kind, name and "
       "16-digit hex located and content\n"},
  };
  for (const auto& [content, expected] : cases) {
    fs::path file = repo.dir / "bl.json";
    // Removed first so the absent-file case sees no file left by an earlier case; removing a
    // missing file is not an error.
    fs::remove(file);
    if (!content.empty()) write_file(file, content);
    auto r = repo.scan({"--baseline", file.string()});
    EXPECT_EQ(r.status, 1) << content;
    std::string want = expected;
    want.replace(want.find("{}"), 2, file.string());
    EXPECT_EQ(r.err, want) << content;
    EXPECT_EQ(r.out, "") << content;
  }
}

namespace {

fs::path sarif_validator() {
  return fs::path(VELMORA_SOURCE_DIR) / "tests/tools/sarif/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool";
}

// Runs the validator on `log`; returns its findings (errors and warnings).
// One warning is not ours to avoid: the tool's `informationUri` (SARIF2005)
// needs a public home page, which the project does not have yet.
std::string validate_sarif(const fs::path& log, const fs::path& out) {
  // A nonzero exit becomes the returned text, so the caller's comparison with an empty string
  // fails and shows the tool's output. Notes are dropped, and a finding without a level counts as
  // a warning. The SARIF2005 informationUri warning is dropped by matching "nformationUri",
  // whatever the case of its first letter.
  auto r = run_program({sarif_validator().string(), "validate", log.string(), "--output", out.string(),
                        "--log", "ForceOverwrite", "--quiet"});
  if (r.status != 0) return "validator exit " + std::to_string(r.status) + ": " + r.out + r.err;
  json result = json::parse(read_file(out));
  std::string findings;
  for (const json& run : result["runs"])
    for (const json& f : run.value("results", json::array()))
      if (f.value("level", "warning") != "note" &&
          !(f.value("ruleId", "") == "SARIF2005" && f["message"].dump().find("nformationUri") != std::string::npos))
        findings += f.value("ruleId", "?") + ": " + f["message"].dump() + "\n";
  return findings;
}

}  // namespace

// Two groups: the parse_config pair in a.py and b.py, and the TypeScript pair in c.ts and "weird
// name.ts". Each result names its group's first file as the location and the other as its single
// related location. Each also carries a group fingerprint that a move must leave unchanged.
TEST(Sarif, ScanAndDiffLogsCarryGroupsFingerprintsAndPassTheValidator) {
  BaselineRepo repo;
  fs::path src = repo.dir / "src";
  write_file(src / "weird name.ts", "function weigh(items: any[], limit: number) {\n" + std::string(kTsCopy) + "}\n");
  write_file(src / "c.ts", "function weighAll(items: any[], limit: number) {\n" + std::string(kTsCopy) + "}\n");
  auto r = run_velmora({"scan", src.string(), "--sarif"});
  ASSERT_EQ(r.status, 0) << r.err;
  json log = json::parse(r.out);
  EXPECT_EQ(log["version"], "2.1.0");
  const json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "velmora");
  EXPECT_EQ(run["tool"]["driver"]["version"], "0.1.0");
  ASSERT_EQ(run["results"].size(), 2u);
  std::map<std::string, std::string> fingerprint_by_uri;
  for (const json& res : run["results"]) {
    EXPECT_EQ(res["ruleId"], "duplicate-code");
    const json& loc = res["locations"][0]["physicalLocation"];
    ASSERT_EQ(res["relatedLocations"].size(), 1u);
    EXPECT_LT(loc["region"]["startLine"].get<int>(), loc["region"]["endLine"].get<int>());
    fingerprint_by_uri[loc["artifactLocation"]["uri"]] = res["partialFingerprints"]["duplicateGroup/v1"];
  }
  ASSERT_EQ(fingerprint_by_uri.size(), 2u);
  EXPECT_TRUE(fingerprint_by_uri.contains("a.py"));
  EXPECT_TRUE(fingerprint_by_uri.contains("c.ts"));  // "weird name.ts" sorts after: related only

  // Moving a copy down keeps every fingerprint.
  write_file(src / "a.py", filler(20) + parse_config());
  json moved = json::parse(run_velmora({"scan", src.string(), "--sarif"}).out);
  for (const json& res : moved["runs"][0]["results"]) {
    std::string uri = res["locations"][0]["physicalLocation"]["artifactLocation"]["uri"];
    EXPECT_EQ(res["partialFingerprints"]["duplicateGroup/v1"], fingerprint_by_uri[uri]) << uri;
    if (uri == "a.py") {
      EXPECT_EQ(res["locations"][0]["physicalLocation"]["region"]["startLine"], 21);
    }
  }
  // The second result is the TypeScript group; the space in its related file name is
  // percent-encoded in the uri.
  for (const json& rel : moved["runs"][0]["results"][1]["relatedLocations"])
    EXPECT_EQ(rel["physicalLocation"]["artifactLocation"]["uri"], "weird%20name.ts");

  // The hunk marks b.py's parse_config as new code, so the diff log holds exactly one result,
  // under its own rule id.
  std::string diff = "diff --git a/b.py b/b.py\n--- a/b.py\n+++ b/b.py\n@@ -3,0 +4,10 @@\n+x\n";
  auto d = run_velmora({"diff", "--repo", src.string(), "--sarif"}, diff);
  ASSERT_EQ(d.status, 0) << d.err;
  json dlog = json::parse(d.out);
  ASSERT_EQ(dlog["runs"][0]["results"].size(), 1u);
  EXPECT_EQ(dlog["runs"][0]["results"][0]["ruleId"], "duplicate-of-existing-code");

  // The skip comes after the checks above, so they still run without the validator.
  if (!fs::exists(sarif_validator()))
    GTEST_SKIP() << "SARIF validator not installed (scripts/setup installs it into tests/tools/sarif)";
  TempDir out;
  // Each log and its validation result go to the same scratch folder under their own names.
  for (const auto& [name, text] : {std::pair{"scan.sarif", r.out}, std::pair{"diff.sarif", d.out}}) {
    write_file(out / name, text);
    EXPECT_EQ(validate_sarif(out / name, out / (std::string(name) + ".result")), "") << name;
  }
}

// --sarif combined with --json or --pairs must exit 2 with a message containing "excludes". The
// folder is empty and the diff has no --repo, yet the expected status is still 2.
TEST(Sarif, ExcludesTheOtherOutputForms) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"scan", dir.path.string(), "--sarif", "--json"},
        std::vector<std::string>{"scan", dir.path.string(), "--pairs", "--sarif"},
        std::vector<std::string>{"diff", "--sarif", "--json"}}) {
    auto r = run_velmora(args);
    EXPECT_EQ(r.status, 2) << args[1] << " " << args[2] << " " << args[3];
    EXPECT_NE(r.err.find("excludes"), std::string::npos) << r.err;
  }
}
