// End-to-end checks of `review` on small trees: groups found by the real
// extraction and matching, rendered as the command prints them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cli/review.h"
#include "extract/loading.h"
#include "support.h"

using namespace velmora::test;

namespace {

// The legend that every full expected report below carries between its title line and its
// "Groups:" tally line, so a change to the legend text must be repeated here for the exact-match
// tests to keep passing.
const std::string kHead =
    "Tiers: IDENTICAL = same normalized body (renames/comments/logging ignored); NEAR-COPY = very similar; "
    "SIMILAR = weaker candidate. Static hints only — verify by reading the code before reporting.\n\n";

// The fixture tree that every review() call scans; the expectations below rely on it giving 9
// units and 3 candidate groups, two identical and one near-copy.
std::string basic() { return fixture("review/basic").string(); }

// Puts the extra flags after "review <tree>" and runs the command. The status and stderr checks
// use EXPECT rather than ASSERT, so a failing run still hands its output back for the caller's own
// comparison, which then shows what went wrong.
RunResult review(std::vector<std::string> extra) {
  std::vector<std::string> args = {"review", basic()};
  args.insert(args.end(), extra.begin(), extra.end());
  RunResult r = run_velmora(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r;
}

// Brief mode gives one line per group. Members with differing names show as first~second. A group
// of five lists three locations and then "+2". The noise group keeps its real score of 0.66 yet
// still follows G1.
TEST(ReviewCommand, BriefReportOfTheBasicTree) {
  EXPECT_EQ(review({"--brief"}).out,
            "# velmora review — 9 units scanned, 3 candidate groups (showing 3)\n\n" + kHead +
                "Groups: 2 identical, 1 near-copy, 0 similar.\n\n"
                "G1 IDENTICAL 0.99 x2 `parse_config` [same name]: config_a.py:1-7 | config_b.py:1-7\n"
                "G2 IDENTICAL 0.66 x5 `get_user`~`get_team` [LIKELY-NOISE,same file]: clients.py:1-7 | "
                "clients.py:10-16 | clients.py:19-25 | +2\n"
                "G3 NEAR-COPY 0.80 x2 `summarize_orders` [same name]: orders.py:1-9 | orders_report.py:1-12\n");
}

// Only G1 is shown, in full form. The footer counts the 2 hidden groups and suggests --offset 1,
// which is the offset plus the number shown (0 + 1).
TEST(ReviewCommand, FullSectionOfExactCopiesWithFooter) {
  EXPECT_EQ(review({"--max-groups", "1"}).out,
            "# velmora review — 9 units scanned, 3 candidate groups (showing 1)\n\n" + kHead +
                "Groups: 2 identical, 1 near-copy, 0 similar.\n\n"
                "## G1 [IDENTICAL] score 0.99 · 2 units · same name\n"
                "- config_a.py:1-7 function parse_config\n"
                "- config_b.py:1-7 function parse_config\n"
                "signals (closest pair): structure 1.00, statements 1.00, name 1.00, literals 1.00, api 1.00\n"
                "differs: nothing detectable (identical after normalization)\n"
                "diff (first vs second): textually identical\n"
                "preview of parse_config:\n"
                "```\n"
                "    1| def parse_config(path):\n"
                "    2|     settings = {}\n"
                "    3|     with open(path) as handle:\n"
                "    4|         for line in handle:\n"
                "    5|             key, _, value = line.partition(\"=\")\n"
                "    6|             settings[key.strip()] = value.strip()\n"
                "    7|     return settings\n"
                "```\n"
                "\n"
                "… 2 more groups not shown: continue with `--offset 1` (add `--brief` for one line per group; "
                "`--tier identical|near|similar` filters).\n");
}

// The identical filter drops the near-copy group G3. The noise group keeps its score of 0.66 and
// its place after G1, and its header lists both of its notes.
TEST(ReviewCommand, NoiseGroupKeepsItsScoreAndSortsLast) {
  std::string out = review({"--tier", "identical", "--preview-lines", "3"}).out;
  size_t g2 = out.find("## G2 [IDENTICAL] score 0.66 · 5 units · LIKELY-NOISE, same file\n");
  ASSERT_NE(g2, std::string::npos) << out;
  EXPECT_NE(out.find("## G1 [IDENTICAL] score 0.99"), std::string::npos) << out;
  EXPECT_EQ(out.find("## G3"), std::string::npos) << out;
  // The rest of the checks search only from G2 onwards, so text from G1's section cannot satisfy
  // them.
  std::string section = out.substr(g2);
  EXPECT_NE(section.find("likely noise: parametrized twin: same shape and calls, differs only in names/literals "
                         "(likely per-entity wrapper)\n"
                         "differs: literals only in first [users] / only in second [teams]\n"),
            std::string::npos)
      << section;
  // The two units differ on 2 of their 7 lines, the def line and the "users"/"teams" literal, so
  // 5/7 = 71.42857% of lines are equal. The diff keeps one line of context after the last change
  // and then closes with "…".
  EXPECT_NE(section.find("diff (first vs second, 71.42857% of lines equal):\n```diff\n"
                         "-def get_user(client, key):\n+def get_team(client, key):\n"
                         "     return client.fetch(\n-        \"users\",\n+        \"teams\",\n         key,\n…\n```\n"),
            std::string::npos)
      << section;
  // Seven lines, three shown: the ellipsis line follows.
  EXPECT_NE(section.find("preview of get_user:\n```\n    1| def get_user(client, key):\n    2|     return "
                         "client.fetch(\n    3|         \"users\",\n      | … \n```\n\n"),
            std::string::npos)
      << section;
}

// Under the near filter the near-copy group is numbered G1 and the tally counts only that tier,
// even though the same group is G3 when nothing is filtered.
TEST(ReviewCommand, NearGroupShowsWhatDiffers) {
  std::string out = review({"--tier", "near"}).out;
  EXPECT_NE(out.find("(showing 1)\n\n" + kHead + "Groups: 0 identical, 1 near-copy, 0 similar.\n\n"
                     "## G1 [NEAR-COPY] score 0.80 · 2 units · same name\n"),
            std::string::npos)
      << out;
  // "length 12 vs 9" shows that the pair's first side is the 12-line orders_report.py unit, while
  // the member list (and the brief line) puts orders.py:1-9 first. "First" here follows the
  // closest pair, not the member order.
  EXPECT_NE(out.find("differs: literals only in first [refunded, shipped] / only in second [paid]; "
                     "length 12 vs 9 lines\n"
                     "diff (first vs second, 66.66667% of lines equal):\n"),
            std::string::npos)
      << out;
  // A changed line shows as a "-" row from the first side followed by a "+" row from the second.
  EXPECT_NE(out.find("-        if order.status == \"shipped\":\n+        if order.status == \"paid\":\n"),
            std::string::npos)
      << out;
  // Nine lines with the default eight shown.
  EXPECT_NE(out.find("    8|             count += 1\n      | … \n```\n\n"), std::string::npos) << out;

  // Any other tier text selects the Similar tier, empty here.
  EXPECT_EQ(review({"--tier", "anything"}).out,
            "# velmora review — 9 units scanned, 0 candidate groups (showing 0)\n\n" + kHead +
                "Groups: 0 identical, 0 near-copy, 0 similar.\n\n");
}

// With offset 1 only the second group is shown, and it keeps its global number G2. The footer's
// next offset is 1 + 1 = 2.
TEST(ReviewCommand, PagingFromTheCommandLine) {
  std::string out = review({"--offset", "1", "--max-groups", "1", "--brief"}).out;
  EXPECT_NE(out.find("(showing 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("\nG2 IDENTICAL 0.66 x5"), std::string::npos) << out;
  EXPECT_EQ(out.find("\nG1 "), std::string::npos) << out;
  EXPECT_NE(out.find("… 1 more groups not shown: continue with `--offset 2`"), std::string::npos) << out;

  // Both values are the largest uint64, so offset plus count cannot be formed without wrapping.
  // Since the offset is already past the 3 groups, the expected output is the header alone, with
  // nothing shown and no footer.
  out = review({"--offset", "18446744073709551615", "--max-groups", "18446744073709551615"}).out;
  EXPECT_EQ(out, "# velmora review — 9 units scanned, 3 candidate groups (showing 0)\n\n" + kHead +
                     "Groups: 2 identical, 1 near-copy, 0 similar.\n\n");
}

// The same parse_config body goes into two folders, so the two copies make an identical group
// across two folder arguments.
TEST(ReviewCommand, SeveralFoldersPrefixNamesAndStillReadSources) {
  TempDir dir;
  std::string body = read_file(fixture("review/basic/config_a.py"));
  write_file(dir / "x/conf.py", body);
  write_file(dir / "y/conf.py", body);
  // The folder arguments are relative to dir.path, which is passed as the working folder. The "y/"
  // argument keeps its trailing slash.
  RunResult r = run_velmora({"review", "x", "y/"}, "", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each member's name is prefixed by its folder argument as given, hence "y//conf.py". The later
  // diff and preview checks show that the source is still found through that name.
  EXPECT_NE(r.out.find("- x/conf.py:1-7 function parse_config\n- y//conf.py:1-7 function parse_config\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("diff (first vs second): textually identical\npreview of parse_config:\n"),
            std::string::npos)
      << r.out;
}

// A single file as the folder: its units have an empty own name, and the
// sources are still read from the file itself.
TEST(ReviewCommand, SingleFileStillHasDiffAndPreview) {
  // A file given in place of a folder: its members print with an empty name before the colon.
  std::string out = run_velmora({"review", fixture("review/basic/clients.py").string(), "--max-groups", "1"}).out;
  EXPECT_NE(out.find("- :1-7 function get_user\n"), std::string::npos) << out;
  // The diff and the preview still appear, so the source text is read from the given file.
  EXPECT_NE(out.find("```diff\n-def get_user(client, key):\n+def get_team(client, key):\n"), std::string::npos) << out;
  EXPECT_NE(out.find("preview of get_user:\n```\n    1| def get_user(client, key):\n"), std::string::npos) << out;
}

// Drives the library directly so that files can be deleted between loading and rendering, which
// the command line cannot do.
TEST(ReviewCommand, SourcesDeletedAfterLoadingDropTheirBlocks) {
  TempDir dir;
  for (const char* name : {"config_a.py", "config_b.py"})
    write_file(dir / name, read_file(fixture(std::string("review/basic/") + name)));
  // Loads units from the two copied config files, and expects exactly one unit from each.
  std::vector<velmora::Unit> units = velmora::load_units_with(dir.path, {});
  ASSERT_EQ(units.size(), 2u);
  velmora::review::FileMap files;
  // The FileMap takes each unit's own file name to its path under dir; review::run reads the diff
  // and preview text through it.
  for (const auto& u : units) files[u.file] = dir.path / u.file;
  velmora::review::Options options;
  // Weights come from the Copies profile. Options is otherwise left at its defaults.
  options.weights = velmora::profile_weights(velmora::Profile::Copies, 0.5);

  // While both sources exist, the two identical bodies produce the "textually identical" diff
  // line.
  std::string before = velmora::review::run(units, files, options);
  EXPECT_NE(before.find("diff (first vs second): textually identical\n"), std::string::npos) << before;

  // The pair's first unit is the query that found it: the first in load
  // order. Its partner's file is gone: the diff goes, the preview stays.
  std::filesystem::remove(dir / units[1].file);
  // The partner's file (units[1]) is gone, so the diff block disappears. The preview, which is
  // read from the first unit's file, still renders.
  std::string after = velmora::review::run(units, files, options);
  EXPECT_EQ(after.find("diff (first"), std::string::npos) << after;
  EXPECT_NE(after.find("differs: nothing detectable (identical after normalization)\npreview of parse_config:\n```\n"
                       "    1| def parse_config(path):\n"),
            std::string::npos)
      << after;
  // The first unit's file is gone too: neither block.
  std::filesystem::remove(dir / units[0].file);
  // With both files gone no fenced block is left at all. The section ends with the "differs" line
  // and its blank separator.
  after = velmora::review::run(units, files, options);
  EXPECT_EQ(after.find("```"), std::string::npos) << after;
  EXPECT_NE(after.find("differs: nothing detectable (identical after normalization)\n\n"), std::string::npos)
      << after;
}

}  // namespace
