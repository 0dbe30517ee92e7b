/*
 * Checks the scan command's output in two layers. First, render_scan is fed hand-built Match lists
 * and compared byte for byte in grouped text, pairs text, pairs JSON and grouped JSON. Then the
 * built program is run through run_velmora on fixture trees and the sample repository. ScanArgs
 * fields pairs_out and json pick the mode, and threshold appears only in the header text. The
 * end-to-end tests pin exit status under --fail-on-found, the missing-folder error, thresholds
 * outside 0 to 1, and that output does not change with VELMORA_THREADS or between runs; the last
 * test writes small Python trees to compare scoring profiles.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/scan.h"
#include "match_builder.h"
#include "support.h"

using namespace velmora;

namespace {

using test::make_match;
using test::make_ref;

// A small result rendered in every mode, byte for byte.
std::vector<Match> sample_matches() {
  // The query spans 3-12 and the candidate 20-31. The combined score 0.666 prints as 0.67 in text
  // but stays 0.666 in JSON.
  Match m = make_match(make_ref("pkg/a.py", 3, "load", 12), make_ref("pkg/b.py", 20, "load_all", 31), 0.666);
  // Only structural and name are set on this match, so the JSON test can show every other score
  // field as 0.0 next to two nonzero ones.
  m.scores.structural = 0.5;
  m.scores.name = 1.0;
  // The second match shares pkg/b.py load_all with the first, which is what lets grouped mode
  // merge all three units into one group.
  return {m, make_match(make_ref("pkg/b.py", 20, "load_all", 31), make_ref("pkg/c.py", 1, "load", 9), 0.6)};
}

TEST(ScanOutput, PairsText) {
  ScanArgs args;
  // pairs_out gives one line per match, in input order, with the score to two decimals and each
  // side as file:start-end name.
  args.pairs_out = true;
  // The threshold only feeds the header text here; both matches given to render_scan are already
  // above it.
  args.threshold = 0.45;
  EXPECT_EQ(render_scan(args, {7, sample_matches()}),
            "7 units scanned, 2 similar pairs (>= 0.45)\n"
            "0.67  pkg/a.py:3-12 load  ~  pkg/b.py:20-31 load_all\n"
            "0.60  pkg/b.py:20-31 load_all  ~  pkg/c.py:1-9 load\n");
}

TEST(ScanOutput, GroupsText) {
  ScanArgs args;
  // A threshold of 1.0 is printed as 1 in the grouped header, unlike the two-decimal scores on the
  // group lines.
  args.threshold = 1.0;
  std::vector<Match> ms = sample_matches();
  // make_ref without an end line gives a ten-line span (1-10 and 50-59 below). This pair shares no
  // unit with the others, so it forms a second group.
  ms.push_back(make_match(make_ref("z.py", 1, "zed"), make_ref("z.py", 50, "zed"), 0.5));
  // The expected text puts the 0.67 group before the 0.50 one and lists units by path, then start
  // line; the header counts 3 pairs across 2 groups.
  EXPECT_EQ(render_scan(args, {7, ms}),
            "7 units scanned, 2 duplicate groups (3 pairs, score >= 1)\n"
            "\ngroup 1 \u2014 3 units, best score 0.67\n"
            "  pkg/a.py:3-12  function load\n"
            "  pkg/b.py:20-31  function load_all\n"
            "  pkg/c.py:1-9  function load\n"
            "\ngroup 2 \u2014 2 units, best score 0.50\n"
            "  z.py:1-10  function zed\n"
            "  z.py:50-59  function zed\n");
  // With no units and no matches, grouped mode still prints its header line with zero counts.
  EXPECT_EQ(render_scan(args, {0, {}}), "0 units scanned, 0 duplicate groups (0 pairs, score >= 1)\n");
}

TEST(ScanOutput, PairsJson) {
  ScanArgs args;
  // The chained assignment turns on both pairs_out and json.
  args.pairs_out = args.json = true;
  std::vector<Match> ms = sample_matches();
  // Only the first match is kept so the expected text stays short. Its scores object lists every
  // score field in a fixed order, with unset ones written as 0.0.
  ms.resize(1);
  EXPECT_EQ(render_scan(args, {7, ms}), R"([
  {
    "query": {
      "file": "pkg/a.py",
      "name": "load",
      "kind": "function",
      "start_line": 3,
      "end_line": 12
    },
    "candidate": {
      "file": "pkg/b.py",
      "name": "load_all",
      "kind": "function",
      "start_line": 20,
      "end_line": 31
    },
    "scores": {
      "structural": 0.5,
      "loose": 0.0,
      "containment": 0.0,
      "kinds": 0.0,
      "literals": 0.0,
      "api": 0.0,
      "name": 1.0,
      "callees": 0.0,
      "stmt_exact": 0.0,
      "stmt_shape": 0.0,
      "stmt_lcs": 0.0,
      "combined": 0.666
    }
  }
]
)");
  // An empty pairs list renders as [] plus a newline, not as an empty string.
  EXPECT_EQ(render_scan(args, {0, {}}), "[]\n");
}

TEST(ScanOutput, GroupsJson) {
  ScanArgs args;
  args.json = true;
  // The query is b.py and the candidate a.py, yet the expected group lists a.py first: group units
  // follow path order, not match side. The score key comes before units.
  std::vector<Match> ms = {make_match(make_ref("b.py", 2, "g", 5), make_ref("a.py", 1, "f", 4), 0.75)};
  EXPECT_EQ(render_scan(args, {2, ms}), R"([
  {
    "score": 0.75,
    "units": [
      {
        "file": "a.py",
        "name": "f",
        "kind": "function",
        "start_line": 1,
        "end_line": 4
      },
      {
        "file": "b.py",
        "name": "g",
        "kind": "function",
        "start_line": 2,
        "end_line": 5
      }
    ]
  }
]
)");
}

}  // namespace

// ---- the command end to end, on fixture trees ------------------------------

namespace {

using velmora::test::fixture;
using velmora::test::run_velmora;

// Path of the scan/basic fixture tree, which the expectations below show yields five units and two
// near-copy pairs at default settings.
std::string basic() { return fixture("scan/basic").string(); }

TEST(ScanCommand, GroupsAndPairsTextOnAFixtureTree) {
  // With no flags the command groups matches, and the header shows 0.6 as the default threshold.
  auto groups = run_velmora({"scan", basic()});
  EXPECT_EQ(groups.status, 0);
  EXPECT_EQ(groups.out,
            "5 units scanned, 2 duplicate groups (2 pairs, score >= 0.6)\n"
            "\ngroup 1 \u2014 2 units, best score 0.99\n"
            "  copy/rows_copy.py:4-11  function load_rows\n"
            "  rows.py:4-11  function load_rows\n"
            "\ngroup 2 \u2014 2 units, best score 0.87\n"
            "  same.py:1-7  function render_table\n"
            "  same.py:10-16  function render_table_plain\n");
  // In pairs mode, rows.py is the query and copy/rows_copy.py the candidate, the reverse of the
  // group listing, which sorts units by path.
  auto pairs = run_velmora({"scan", basic(), "--pairs", "--threshold", "0.45"});
  EXPECT_EQ(pairs.out,
            "5 units scanned, 2 similar pairs (>= 0.45)\n"
            "0.99  rows.py:4-11 load_rows  ~  copy/rows_copy.py:4-11 load_rows\n"
            "0.87  same.py:1-7 render_table  ~  same.py:10-16 render_table_plain\n");
}

TEST(ScanCommand, JsonFormsOnAFixtureTree) {
  auto pairs = run_velmora({"scan", basic(), "--pairs", "--json"});
  // ordered_json keeps keys in the order the program wrote them, so the key walk below checks the
  // output order rather than a sorted one.
  auto list = nlohmann::ordered_json::parse(pairs.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["query"]["file"], "rows.py");
  EXPECT_EQ(list[0]["candidate"]["file"], "copy/rows_copy.py");
  std::vector<std::string> keys;
  for (auto& [k, v] : list[0]["scores"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"structural", "loose", "containment", "kinds", "literals", "api",
                                            "name", "callees", "stmt_exact", "stmt_shape", "stmt_lcs",
                                            "combined"}));
  EXPECT_EQ(list[0]["scores"]["structural"], 1.0);
  // The raw text is checked as well: a whole-number score must be written as 1.0, which the parsed
  // comparison above cannot tell apart from 1.
  EXPECT_NE(pairs.out.find("\"structural\": 1.0,"), std::string::npos);

  auto groups = run_velmora({"scan", basic(), "--json"});
  auto glist = nlohmann::ordered_json::parse(groups.out);
  ASSERT_EQ(glist.size(), 2u);
  // In grouped JSON, score must be the first key of each group object.
  EXPECT_EQ(glist[0].begin().key(), "score");
  EXPECT_EQ(glist[1]["units"][1]["name"], "render_table_plain");
  // JSON output ends with a newline, like the text modes.
  EXPECT_EQ(groups.out.back(), '\n');
}

TEST(ScanCommand, CrossFileDropsCopiesInsideOneFile) {
  // --cross-file drops the same.py pair because both of its units sit in one file. Only the
  // rows.py pair remains, and the unit count stays 5.
  auto r = run_velmora({"scan", basic(), "--cross-file", "--pairs"});
  EXPECT_EQ(r.out,
            "5 units scanned, 1 similar pairs (>= 0.6)\n"
            "0.99  rows.py:4-11 load_rows  ~  copy/rows_copy.py:4-11 load_rows\n");
}

TEST(ScanCommand, SeveralFoldersPrefixTheFolderAsTyped) {
  // The folders are relative to the scan/two fixture passed as the third argument. The second is
  // typed with a trailing slash, and the output joins it unchanged, giving y//b.py.
  auto r = run_velmora({"scan", "x", "y/", "--pairs"}, "", fixture("scan/two"));
  EXPECT_EQ(r.out,
            "2 units scanned, 1 similar pairs (>= 0.6)\n"
            "0.99  x/a.py:4-11 load_rows  ~  y//b.py:4-11 load_rows\n");
}

TEST(ScanCommand, FailOnFoundSetsTheStatusInEveryMode) {
  // Each pass adds one of the four output modes: none, pairs, JSON, and pairs with JSON.
  for (std::vector<std::string> mode : {std::vector<std::string>{}, {"--pairs"}, {"--json"}, {"--pairs", "--json"}}) {
    std::vector<std::string> found = {"scan", basic(), "--fail-on-found"};
    std::vector<std::string> clean = {"scan", fixture("scan/clean").string(), "--fail-on-found"};
    found.insert(found.end(), mode.begin(), mode.end());
    clean.insert(clean.end(), mode.begin(), mode.end());
    // basic has matches and scan/clean is expected to have none, so the two runs cover both exit
    // statuses.
    auto f = run_velmora(found), c = run_velmora(clean);
    EXPECT_EQ(f.status, 1);
    std::vector<std::string> without(found);
    // std::erase removes the flag so the same run without it can be compared output for output.
    std::erase(without, "--fail-on-found");
    EXPECT_EQ(f.out, run_velmora(without).out);  // nothing extra is printed
    // A status of 1 from found matches is not an error report, so stderr stays empty.
    EXPECT_TRUE(f.err.empty());
    EXPECT_EQ(c.status, 0);
  }
  // Without --fail-on-found, found matches still exit with 0.
  auto plain = run_velmora({"scan", basic()});
  EXPECT_EQ(plain.status, 0);
}

// An empty folder has nothing to report; a missing one is an error, so that
// a gate pointed at the wrong place cannot pass.
TEST(ScanCommand, EmptyFolderReportsNothingAndMissingFolderFails) {
  velmora::test::TempDir empty;
  // An empty folder under --fail-on-found exits 0 because no pairs are found.
  auto r = run_velmora({"scan", empty.path.string(), "--fail-on-found"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0 units scanned, 0 duplicate groups (0 pairs, score >= 0.6)\n");
  EXPECT_EQ(run_velmora({"scan", empty.path.string(), "--pairs", "--json"}).out, "[]\n");
  std::string missing = (empty.path / "missing").string();
  // The missing path follows a valid folder, so one bad argument fails the whole run with status 1
  // and prints nothing to stdout.
  auto gone = run_velmora({"scan", empty.path.string(), missing, "--fail-on-found"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "");
  // The error names the path, then gives the operating system's message in an indented Caused by
  // block.
  EXPECT_EQ(gone.err, "Error: cannot open " + missing + "\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(ScanCommand, ThresholdsOutsideTheUnitRange) {
  // Each case pairs a threshold string with the exact pairs header it must produce.
  struct Case {
    std::string threshold, header;
  } cases[] = {
      {"NaN", "5 units scanned, 0 similar pairs (>= NaN)\n"},
      {"1.5", "5 units scanned, 0 similar pairs (>= 1.5)\n"},
  };
  // NaN admits no pair because any comparison with NaN is false, and no pair in basic reaches 1.5.
  // Both headers therefore report 0 pairs, echo the threshold as typed, and exit with 0.
  for (const Case& c : cases) {
    auto r = run_velmora({"scan", basic(), "--pairs", "--threshold", c.threshold});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.header);
  }
  // A negative threshold with --min-tokens 0 lets many pairs through, so only the header prefix is
  // checked, not the full list.
  auto low = run_velmora({"scan", basic(), "--pairs", "--threshold", "-1", "--min-tokens", "0"});
  EXPECT_EQ(low.status, 0);
  // rfind at position 0 works as a starts-with test.
  EXPECT_EQ(low.out.rfind("5 units scanned, ", 0), 0u);
}

TEST(ScanCommand, OutputIsTheSameOnEveryRunAndThreadCount) {
  // VELMORA_SOURCE_DIR comes from the build and points at the source tree, so the sample
  // repository is read in place.
  std::string repo = std::string(VELMORA_SOURCE_DIR) + "/examples/sample-repo";
  for (std::vector<std::string> opts : {std::vector<std::string>{"--pairs", "--json"},
                                        {"--profile", "reimpl", "--min-name", "0"}}) {
    std::vector<std::string> args = {"scan", repo};
    args.insert(args.end(), opts.begin(), opts.end());
    // The fourth argument sets VELMORA_THREADS for one run. One thread, two threads and the
    // default must print the same bytes.
    auto one = run_velmora(args, "", {}, {"VELMORA_THREADS=1"});
    auto two = run_velmora(args, "", {}, {"VELMORA_THREADS=2"});
    auto again = run_velmora(args);
    // The size floor stops the test from passing on two empty or header-only outputs.
    EXPECT_GT(one.out.size(), 200u);
    EXPECT_EQ(one.out, two.out);
    EXPECT_EQ(one.out, again.out);
  }
}

TEST(ScanCommand, SampleRepoShowsEveryPlantedCopy) {
  std::string repo = std::string(VELMORA_SOURCE_DIR) + "/examples/sample-repo";
  // The default profile must name each planted copy but not dedupe_keep_first, which only the
  // reimpl profile with --min-name 0 finds, along with bucketize.
  std::string copies = run_velmora({"scan", repo}).out;
  for (const char* name : {"slugifyTitle", "summarize_order_totals", "parse_config", "debounce"})
    EXPECT_NE(copies.find(name), std::string::npos) << name;
  EXPECT_EQ(copies.find("dedupe_keep_first"), std::string::npos);
  std::string reimpl = run_velmora({"scan", repo, "--profile", "reimpl", "--min-name", "0"}).out;
  for (const char* name : {"dedupe_keep_first", "bucketize"}) EXPECT_NE(reimpl.find(name), std::string::npos) << name;
}

}  // namespace

// The balanced profile: a helper pasted under a new name with renamed locals
// and changed literals is found without name agreement (copies misses it);
// accessors and one-line wrappers that share their shape are not reported,
// while reimpl --min-name 0 reports them as well.
TEST(ScanProfiles, BalancedFindsRenamedCopiesAndSkipsTinyLookAlikes) {
  test::TempDir tmp;
  // rows.py and report/table.py hold the same function with every name and the split literal
  // changed: the renamed copy that the balanced profile should find.
  test::write_file(tmp / "rows.py",
                   "def load_rows(path, limit):\n"
                   "    rows = []\n"
                   "    with open(path) as handle:\n"
                   "        for line in handle:\n"
                   "            if len(rows) >= limit:\n"
                   "                break\n"
                   "            rows.append(line.strip().split(','))\n"
                   "    return rows\n");
  test::write_file(tmp / "report/table.py",
                   "def read_table(source, most):\n"
                   "    found = []\n"
                   "    with open(source) as stream:\n"
                   "        for text in stream:\n"
                   "            if len(found) >= most:\n"
                   "                break\n"
                   "            found.append(text.strip().split(';'))\n"
                   "    return found\n");
  // One-line accessors and wrappers of 21 and 27 tokens.
  test::write_file(tmp / "models.py",
                   "class User:\n"
                   "    def get_name(self):\n"
                   "        return self.data.get('name', default=self.fallback)\n\n"
                   "    def get_email(self):\n"
                   "        return self.data.get('email', default=self.fallback)\n");
  // handlers.py holds two one-line wrappers of identical shape. With models.py, these are the tiny
  // look-alikes that only the reimpl case should report.
  test::write_file(tmp / "handlers.py",
                   "def on_save(event):\n"
                   "    return dispatch(event, 'save', retries=3, timeout=10, source=event.origin)\n\n"
                   "def on_load(event):\n"
                   "    return dispatch(event, 'load', retries=3, timeout=10, source=event.origin)\n");
  struct Case {
    std::vector<std::string> flags;
    bool renamed_copy;  // read_table ~ load_rows reported
    bool tiny;          // any accessor or wrapper reported
  };
  for (const Case& c : {Case{{}, false, false}, Case{{"--profile", "balanced"}, true, false},
                        Case{{"--profile", "reimpl", "--min-name", "0", "--min-lines", "0"}, true, true},
                        Case{{"--profile", "balanced", "--min-lines", "0"}, true, false}}) {
    // Every case uses pairs mode at a 0.5 threshold, so differences come from the profile flags
    // alone.
    std::vector<std::string> args = {"scan", tmp.path.string(), "--pairs", "--threshold", "0.5"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = run_velmora(args);
    // In each non-empty case the second flag is the profile name, which labels failures; the empty
    // case is labelled copies.
    std::string label = c.flags.empty() ? "copies" : c.flags[1];
    EXPECT_EQ(r.status, 0) << label << r.err;
    EXPECT_EQ(r.out.find("read_table") != std::string::npos, c.renamed_copy) << label << "\n" << r.out;
    // Finding get_ or on_ in the output means an accessor or a wrapper was reported.
    bool tiny = r.out.find("get_") != std::string::npos || r.out.find("on_") != std::string::npos;
    EXPECT_EQ(tiny, c.tiny) << label << "\n" << r.out;
  }
}
