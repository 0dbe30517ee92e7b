// The review report on hand-built units and matches: grouping, tiers, noise,
// ordering, and the rendered text with its diff and preview blocks.
#include "cli/review.h"

#include <gtest/gtest.h>

#include <limits>

#include <fmt/format.h>

#include "support.h"

namespace velmora::review {
namespace {

using test::TempDir;
using test::write_file;

// The same legend text as in the command-line tests; header() below splices it into every expected
// report.
const std::string kLegend =
    "Tiers: IDENTICAL = same normalized body (renames/comments/logging ignored); NEAR-COPY = very similar; "
    "SIMILAR = weaker candidate. Static hints only — verify by reading the code before reporting.\n\n";

// A function of ordinary size: enough statements and callees not to look like
// a thin delegator.
Unit unit(const std::string& file, const std::string& name, uint32_t start, uint32_t end) {
  // Lines covers both ends of the span: for example start 1 and end 10 give 10.
  Unit u;
  u.file = file;
  u.name = name;
  u.kind = UnitKind::Function;
  u.start_line = start;
  u.end_line = end;
  u.lines = end - start + 1;
  u.shape_seq = {1, 2, 3, 4};
  u.callees = {"a", "b", "c"};
  return u;
}

// Fills only the signals the report prints, with literals fixed at 1.0. The other fields of Scores
// keep their defaults.
Scores scores(double combined, double structural = 0.8, double stmt_exact = 0.5, double name = 1.0,
              double api = 0.5) {
  Scores s;
  s.combined = combined;
  s.structural = structural;
  s.stmt_exact = stmt_exact;
  s.name = name;
  s.api = api;
  s.literals = 1.0;
  return s;
}

// q is the query and c the candidate; a group's pair keeps this orientation as its first and
// second sides.
Match match(const Unit& q, const Unit& c, const Scores& s) { return Match{unit_ref(q), unit_ref(c), s}; }

// The member indexes into the units vector, in the order the group lists them.
std::vector<uint32_t> members(const Entry& e) { return e.group.members; }

// Units 0, 1 and 2 join through two pairs. The 0.95 pair has full structure and statement scores,
// but the 0.7 pair is only near, so the whole group is Near. Its order score is the closest pair's
// 0.95, and its members are sorted by file: a.py (1), b.py (0), c.py (2).
TEST(ReviewRank, TiersFollowEveryPairAndTheClosestScore) {
  std::vector<Unit> units = {unit("b.py", "f", 1, 10), unit("a.py", "f", 1, 10), unit("c.py", "f", 1, 10),
                             unit("d.py", "g", 1, 10), unit("e.py", "g", 1, 10), unit("f.py", "h", 1, 10),
                             unit("g.py", "h", 1, 10)};
  // Pairs g (0.6) and h (0.599) sit on either side of the Near bound: the bound itself counts as
  // Near.
  std::vector<Match> matches = {
      match(units[0], units[1], scores(0.95, 1.0, 1.0)),  // identical pair...
      match(units[1], units[2], scores(0.7, 0.98, 1.0)),  // ...joined by a near one
      match(units[3], units[4], scores(0.6)),             // exactly at the Near bound
      match(units[5], units[6], scores(0.599)),
  };
  auto entries = rank_groups(units, matches, std::nullopt);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].tier, Tier::Near);
  EXPECT_EQ(entries[0].order_score, 0.95);
  EXPECT_EQ(members(entries[0]), (std::vector<uint32_t>{1, 0, 2}));  // by file
  EXPECT_EQ(entries[0].group.pairs.size(), 2u);
  EXPECT_EQ(entries[1].tier, Tier::Near);
  EXPECT_EQ(entries[1].order_score, 0.6);
  EXPECT_EQ(entries[2].tier, Tier::Similar);

  // Without the near pair the two copies are Identical.
  matches.erase(matches.begin() + 1);
  // With only the full-score pair left, the group of two is Identical.
  entries = rank_groups(units, matches, std::nullopt);
  EXPECT_EQ(entries[0].tier, Tier::Identical);
}

// Ranks the same groups by Score and by Impact. The identical pair leads in both, and the noise
// group comes last in both.
TEST(ReviewRank, ImpactOrdersATierByDuplicatedLines) {
  // Near tier: three one-line-ish look-alikes at 0.95, a 40-line copy at 0.65,
  // a 10-line copy of a 30-line function at 0.7 and a same-sized pair at 0.8
  // (ties on lines fall back to the score); a big noise group; an identical
  // pair of small units that stays ahead whatever its size.
  std::vector<Unit> units = {unit("a1.py", "f", 1, 3),    unit("a2.py", "f", 1, 3),    unit("a3.py", "f", 1, 3),
                             unit("b1.py", "g", 1, 40),   unit("b2.py", "g", 1, 40),   unit("c1.py", "h", 1, 10),
                             unit("c2.py", "h", 1, 30),   unit("d1.py", "k", 1, 10),   unit("d2.py", "k", 1, 10),
                             unit("e1.py", "get_a", 1, 60), unit("e2.py", "get_b", 1, 60), unit("i1.py", "m", 1, 2),
                             unit("i2.py", "m", 1, 2)};
  // Units 9 and 10 get a one-step shape and a single callee; with their 0.1 name score this makes
  // them a noise group, despite scoring 0.99.
  for (uint32_t n : {9u, 10u}) units[n].shape_seq = {7}, units[n].callees = {"fetch"};
  // Only the last match has full structure and statement scores, which makes it the one identical
  // pair.
  std::vector<Match> matches = {
      match(units[0], units[1], scores(0.95)),  match(units[1], units[2], scores(0.9)),
      match(units[3], units[4], scores(0.65)),  match(units[5], units[6], scores(0.7)),
      match(units[7], units[8], scores(0.8)),   match(units[9], units[10], scores(0.99, 0.9, 0.5, 0.1)),
      match(units[11], units[12], scores(0.9, 1.0, 1.0)),
  };
  struct Case {
    Rank rank;
    std::vector<std::vector<uint32_t>> order;
  };
  // Score order puts the Near groups by closest score: 0.95, 0.8, 0.7, 0.65. Impact order puts
  // them by duplicated lines: the 40-line pair first, then the two groups that tie at 10 lines
  // (the 10-line copy of a 30-line unit counts 10), broken by score 0.8 before 0.7, then the
  // 3-line units.
  for (const Case& c : {Case{Rank::Score, {{11, 12}, {0, 1, 2}, {7, 8}, {5, 6}, {3, 4}, {9, 10}}},
                        Case{Rank::Impact, {{11, 12}, {3, 4}, {7, 8}, {5, 6}, {0, 1, 2}, {9, 10}}}}) {
    auto entries = rank_groups(units, matches, std::nullopt, c.rank);
    std::vector<std::vector<uint32_t>> got;
    for (const Entry& e : entries) got.push_back(members(e));
    EXPECT_EQ(got, c.order) << (c.rank == Rank::Impact ? "impact" : "score");
  }
  // The first near group under Impact is b1/b2, and it counts 40 duplicated lines.
  EXPECT_EQ(duplicated_lines(rank_groups(units, matches, std::string("near"), Rank::Impact)[0].group, units), 40u);
  // The tier filter keeps its meaning under either order.
  EXPECT_EQ(rank_groups(units, matches, std::string("identical"), Rank::Impact).size(), 1u);
}

// The second match is the first one reversed. Only one pair is kept, with the orientation seen
// first (1 → 0). The match to stranger, a unit outside the vector, adds neither a pair nor a
// group.
TEST(ReviewRank, PairsAreDeduplicatedAndKeepTheirFirstOrientation) {
  std::vector<Unit> units = {unit("a.py", "f", 1, 10), unit("b.py", "f", 1, 10), unit("a.py", "g", 20, 30)};
  Unit stranger = unit("zzz.py", "f", 1, 10);
  std::vector<Match> matches = {match(units[1], units[0], scores(0.8)), match(units[0], units[1], scores(0.8)),
                                match(units[0], stranger, scores(0.9))};
  auto entries = rank_groups(units, matches, std::nullopt);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].group.pairs.size(), 1u);
  EXPECT_EQ(entries[0].group.pairs[0].first, 1u);
  EXPECT_EQ(entries[0].group.pairs[0].second, 0u);
}

// The three wrappers differ in name (name score 0.1) but share their shape and their single call,
// which marks them as parametrized twins.
TEST(ReviewRank, NoiseSortsAfterItsTierAndBiggerGroupsFirst) {
  // Three small wrappers with different names, same calls and shape.
  std::vector<Unit> units;
  for (const char* n : {"get_user", "get_team", "get_org"}) {
    Unit u = unit(std::string(n) + ".py", n, 1, 3);
    u.shape_seq = {7};
    u.callees = {"fetch"};
    units.push_back(u);
  }
  // load appears twice and save three times, giving one two-unit group and one three-unit group,
  // both topping out at 0.7.
  units.push_back(unit("x.py", "load", 1, 20));
  units.push_back(unit("y.py", "load", 1, 20));
  units.push_back(unit("z.py", "save", 1, 20));
  units.push_back(unit("w.py", "save", 1, 20));
  units.push_back(unit("v.py", "save", 1, 20));
  std::vector<Match> matches = {
      match(units[0], units[1], scores(0.9, 1.0, 0.5, 0.1, 1.0)),
      match(units[1], units[2], scores(0.85, 1.0, 0.5, 0.1, 1.0)),
      match(units[3], units[4], scores(0.7)),
      match(units[5], units[6], scores(0.7)),
      match(units[6], units[7], scores(0.65)),
  };
  auto entries = rank_groups(units, matches, std::nullopt);
  ASSERT_EQ(entries.size(), 3u);
  // At equal scores of 0.7 the three-unit group comes before the two-unit one. Its members are
  // sorted by file: v.py, w.py, z.py.
  EXPECT_EQ(members(entries[0]), (std::vector<uint32_t>{7, 6, 5}));  // larger group first at 0.7
  EXPECT_EQ(members(entries[1]), (std::vector<uint32_t>{3, 4}));
  // Noise entries carry their reason text in noise; non-noise entries leave it empty.
  EXPECT_EQ(entries[2].noise.substr(0, 17), "parametrized twin");
  // The order score of a noise group is its real score minus 10, here 0.9 - 10 = -9.1. This puts
  // it below every non-noise group, whose scores stay within 0 to 1.
  EXPECT_DOUBLE_EQ(entries[2].order_score, 0.9 - 10);

  // The same wrappers with spans over 15 lines are thin delegators; with a
  // close name they are not noise at all.
  for (int i = 0; i < 3; ++i) units[i].end_line = 20, units[i].lines = 20;
  // Now spanning 20 lines each, the wrappers get a different reason.
  entries = rank_groups(units, matches, std::nullopt);
  EXPECT_EQ(entries[2].noise, "thin delegator: few statements, one or two calls");
  // A name score of 0.8 on the closest pair clears the noise mark, so the group keeps 0.9 as its
  // order score and moves to the front.
  matches[0].scores.name = 0.8;
  entries = rank_groups(units, matches, std::nullopt);
  EXPECT_TRUE(entries[0].noise.empty());
  EXPECT_EQ(entries[0].order_score, 0.9);
}

// Three pairs, one per tier: identical (full scores), near (0.7) and similar (0.5).
TEST(ReviewRank, TierFilter) {
  std::vector<Unit> units = {unit("a.py", "f", 1, 10), unit("b.py", "f", 1, 10), unit("c.py", "g", 1, 10),
                             unit("d.py", "g", 1, 10), unit("e.py", "h", 1, 10), unit("f.py", "h", 1, 10)};
  std::vector<Match> matches = {match(units[0], units[1], scores(0.9, 1.0, 1.0)),
                                match(units[2], units[3], scores(0.7)), match(units[4], units[5], scores(0.5))};
  // The filter text must match exactly. "anything", and "Near" with a capital, both fall through
  // to the Similar tier.
  struct Case {
    std::optional<std::string> tier;
    std::vector<Tier> kept;
  } cases[] = {{std::nullopt, {Tier::Identical, Tier::Near, Tier::Similar}},
               {"identical", {Tier::Identical}},
               {"near", {Tier::Near}},
               {"similar", {Tier::Similar}},
               {"anything", {Tier::Similar}},
               {"Near", {Tier::Similar}}};
  for (const Case& c : cases) {
    std::vector<Tier> got;
    for (const Entry& e : rank_groups(units, matches, c.tier)) got.push_back(e.tier);
    EXPECT_EQ(got, c.kept) << c.tier.value_or("(none)");
  }
}

// --- rendering ---

std::string header(size_t units, size_t total, size_t shown, size_t identical, size_t near, size_t similar) {
  // The expected report header: title line, legend and tier tally, each followed by a blank line.
  return fmt::format(
      "# velmora review — {} units scanned, {} candidate groups (showing {})\n\n{}"
      "Groups: {} identical, {} near-copy, {} similar.\n\n",
      units, total, shown, kLegend, identical, near, similar);
}

TEST(ReviewRender, EmptyReportIsTheHeaderOnly) {
  // With no entries only the header is rendered, still counting the one unit scanned, and no
  // footer follows.
  EXPECT_EQ(render({}, {unit("a.py", "f", 1, 3)}, {}, Options{}), header(1, 0, 0, 0, 0, 0));
}

TEST(ReviewRender, WholeSectionWithDiffAndPreview) {
  TempDir dir;
  write_file(dir / "a.py", "def load(path):\n    with open(path) as f:\n        data = f.read()\n    return data\n");
  // b.py's first line carries trailing spaces and a CR before its newline. The diff still counts
  // that line as equal: 3 of 4 lines match, giving 75%.
  write_file(dir / "b.py",
             "def load(path):  \r\n    with open(path) as f:\n        data = f.read().strip()\n    return data\n");
  std::vector<Unit> units = {unit("a.py", "load", 1, 4), unit("b.py", "load", 1, 4)};
  units[0].api = {"open", "read"};
  units[1].api = {"open", "read", "strip"};
  // Both sources are mapped, so both the diff and the preview render.
  FileMap files = {{"a.py", dir / "a.py"}, {"b.py", dir / "b.py"}};
  Scores s = scores(0.85, 0.9, 0.75, 1.0, 0.8);
  auto entries = rank_groups(units, {match(units[0], units[1], s)}, std::nullopt);
  // Units of 4 lines get the "tiny helper" note. The api difference appears as an empty list for
  // the first side and [strip] for the second. The preview shows the first member's text.
  EXPECT_EQ(render(entries, units, files, Options{}),
            header(2, 1, 1, 0, 1, 0) +
                "## G1 [NEAR-COPY] score 0.85 · 2 units · tiny helper, same name\n"
                "- a.py:1-4 function load\n"
                "- b.py:1-4 function load\n"
                "signals (closest pair): structure 0.90, statements 0.75, name 1.00, literals 1.00, api 0.80\n"
                "differs: calls/attributes only in first [] / only in second [strip]\n"
                "diff (first vs second, 75% of lines equal):\n"
                "```diff\n"
                "     with open(path) as f:\n"
                "-        data = f.read()\n"
                "+        data = f.read().strip()\n"
                "     return data\n"
                "…\n"
                "```\n"
                "preview of load:\n"
                "```\n"
                "    1| def load(path):\n"
                "    2|     with open(path) as f:\n"
                "    3|         data = f.read()\n"
                "    4|     return data\n"
                "```\n"
                "\n");

  // The same entries in brief form: notes are joined with a comma and no space, and each location
  // is file:start-end.
  Options brief;
  brief.brief = true;
  EXPECT_EQ(render(entries, units, files, brief),
            header(2, 1, 1, 0, 1, 0) + "G1 NEAR-COPY 0.85 x2 `load` [tiny helper,same name]: a.py:1-4 | b.py:1-4\n");
}

TEST(ReviewRender, BriefLines) {
  std::vector<Unit> units = {unit("a.py", "f", 1, 10), unit("b.py", "f", 5, 14)};
  for (int i = 0; i < 5; ++i) units.push_back(unit(fmt::format("m{}.py", i), fmt::format("g{}", i), 1, 8));
  units[3].is_test = true;
  // Unit 3 (m1) is test code and unit 4 (m2) is a module-level value; both notes then apply to
  // their group.
  units[4].kind = UnitKind::Value;
  std::vector<Match> matches = {match(units[0], units[1], scores(0.95))};
  // Unit 2 (m0) is matched to units 3 to 6 with scores 0.53, 0.54, 0.55 and 0.56. The closest
  // pair's 0.56 lies below the 0.6 Near bound, so the group is Similar.
  for (int i = 3; i < 7; ++i) matches.push_back(match(units[2], units[i], scores(0.5 + i * 0.01)));
  Options o;
  o.brief = true;
  EXPECT_EQ(render(rank_groups(units, matches, std::nullopt), units, {}, o),
            header(7, 2, 2, 0, 1, 1) +
                "G1 NEAR-COPY 0.95 x2 `f` [same name]: a.py:1-10 | b.py:5-14\n"
                "G2 SIMILAR 0.56 x5 `g0`~`g1` [test + non-test,module-level value]: m0.py:1-8 | m1.py:1-8 | "
                "m2.py:1-8 | +2\n");
}

// Each case sets the two members' line counts, test flags, a value kind, and whether they share a
// name or a file, and gives the expected notes. A 3-line member brings "tiny helper", while 5 and
// 6 lines do not.
TEST(ReviewRender, NotesFollowTheMembers) {
  struct Case {
    std::vector<uint32_t> lines;
    std::vector<bool> tests;
    bool value;
    bool same_name;
    bool same_file;
    std::string notes;
  } cases[] = {
      {{5, 3}, {false, false}, false, false, false, "[tiny helper]"},
      {{5, 6}, {false, false}, false, false, false, ""},
      {{9, 9}, {true, true}, false, true, false, "[test code,same name]"},
      {{9, 9}, {true, false}, true, false, true, "[test + non-test,module-level value,same file]"},
  };
  for (const Case& c : cases) {
    std::vector<Unit> units = {unit("a.py", "f", 1, c.lines[0]), unit(c.same_file ? "a.py" : "b.py",
                                                                       c.same_name ? "f" : "g", 50, 49 + c.lines[1])};
    units[0].is_test = c.tests[0];
    units[1].is_test = c.tests[1];
    if (c.value) units[1].kind = UnitKind::Value;
    Options o;
    o.brief = true;
    // Renders in brief mode and keeps only the part of the G1 line before the first colon, which
    // holds the tier, the score, the member count, the names and the notes.
    std::string out = render(rank_groups(units, {match(units[0], units[1], scores(0.7))}, std::nullopt), units, {}, o);
    std::string line = out.substr(out.find("G1 "));
    EXPECT_EQ(line.substr(0, line.find(':')), "G1 NEAR-COPY 0.70 x2 " +
                                                  std::string(c.same_name ? "`f` " : "`f`~`g` ") + c.notes)
        << line;
  }
}

// Nine matches that all go through units[0] join the ten units into a single group.
TEST(ReviewRender, UnitListStopsAtEight) {
  std::vector<Unit> units;
  std::vector<Match> matches;
  for (int i = 0; i < 10; ++i) {
    units.push_back(unit(fmt::format("m{}.py", i), "f", 1, 10));
    if (i > 0) matches.push_back(match(units[0], units[i], scores(0.7)));
  }
  std::string out = render(rank_groups(units, matches, std::nullopt), units, {}, Options{});
  EXPECT_NE(out.find("· 10 units · same name\n"), std::string::npos) << out;
  // The member list stops after eight entries (m0 to m7) and adds a "… and 2 more" line before the
  // signals line.
  EXPECT_NE(out.find("- m7.py:1-10 function f\n- … and 2 more\nsignals"), std::string::npos) << out;
  EXPECT_EQ(out.find("- m8.py"), std::string::npos) << out;
}

// Both units are in a.py and differ only in one literal each, so the group is both a same-file and
// a noise group.
TEST(ReviewRender, NoiseShowsItsRealScoreAndReason) {
  std::vector<Unit> units = {unit("a.py", "get_user", 1, 3), unit("a.py", "get_team", 5, 7)};
  for (Unit& u : units) u.literals = {"https://example.com/api/v1/users", "x"};
  units[1].literals = {"https://example.com/api/v1/teams", "x"};
  auto entries = rank_groups(units, {match(units[0], units[1], scores(0.91, 1.0, 0.5, 0.2, 1.0))}, std::nullopt);
  std::string out = render(entries, units, {}, Options{});
  // The noise group still prints its real 0.91 score; its notes include LIKELY-NOISE.
  EXPECT_NE(out.find("## G1 [NEAR-COPY] score 0.91 · 2 units · tiny helper, LIKELY-NOISE, same file\n"),
            std::string::npos)
      << out;
  // Long literals are shortened and end in "…", so the two differing literals can print alike.
  EXPECT_NE(out.find("likely noise: parametrized twin: same shape and calls, differs only in names/literals "
                     "(likely per-entity wrapper)\n"
                     "differs: literals only in first [https://example.com/ap…] / only in second "
                     "[https://example.com/ap…]\n\n"),
            std::string::npos)
      << out;
}

// The first unit's literal and api lists are absent from the second unit, so they appear only in
// the first.
TEST(ReviewRender, LongListsAreCut) {
  std::vector<Unit> units = {unit("a.py", "f", 1, 10), unit("b.py", "f", 1, 12)};
  units[0].literals = {"1", "2", "3", "4", "5", "6"};
  units[0].api = {"a", "b", "c", "d", "e"};
  auto entries = rank_groups(units, {match(units[0], units[1], scores(0.7))}, std::nullopt);
  std::string out = render(entries, units, {}, Options{});
  // The literal list is cut after four items with "…", while all five api names are printed. The
  // 10 vs 12 line spans add a length clause.
  EXPECT_NE(out.find("differs: literals only in first [1, 2, 3, 4, …] / only in second []; calls/attributes only "
                     "in first [a, b, c, d, e] / only in second []; length 10 vs 12 lines\n"),
            std::string::npos)
      << out;
}

// Fifty two-unit groups with decreasing scores.
struct Many {
  // Units in pairs: units 2i and 2i+1 form group i.
  std::vector<Unit> units;
  std::vector<Entry> entries;
  Many() {
    std::vector<Match> matches;
    for (int i = 0; i < 50; ++i) {
      units.push_back(unit(fmt::format("a{}.py", i), "f", 1, 10));
      units.push_back(unit(fmt::format("b{}.py", i), "f", 1, 10));
      // The scores fall from 0.99 to 0.941 in steps of 0.001, which fixes the rank order. A
      // statement score of 0.5 keeps every group Near rather than Identical.
      matches.push_back(match(units[2 * i], units[2 * i + 1], scores(0.99 - i * 0.001)));
    }
    entries = rank_groups(units, matches, std::nullopt);
  }
};

// Counts occurrences, including overlapping ones, since each search resumes one character after
// the previous match.
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// With default options 40 groups are shown, so the footer points at offset 40 for the remaining
// 10.
TEST(ReviewRender, Paging) {
  Many many;
  const std::string footer_10 =
      "… 10 more groups not shown: continue with `--offset 40` (add `--brief` for one line per group; "
      "`--tier identical|near|similar` filters).\n";
  std::string out = render(many.entries, many.units, {}, Options{});
  EXPECT_EQ(out.substr(0, out.find('\n')), "# velmora review — 100 units scanned, 50 candidate groups (showing 40)");
  EXPECT_EQ(count(out, "\n## G"), 40u);
  EXPECT_NE(out.find("## G40 [NEAR-COPY]"), std::string::npos);
  EXPECT_EQ(out.find("## G41"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - footer_10.size()), footer_10);

  // Offset 45 leaves only 5 groups, G46 to G50, keeping their global numbers. Nothing follows
  // them, so there is no footer.
  Options o;
  o.offset = 45;
  o.max_groups = 10;
  out = render(many.entries, many.units, {}, o);
  EXPECT_NE(out.find("(showing 5)"), std::string::npos);
  EXPECT_EQ(count(out, "\n## G"), 5u);
  EXPECT_NE(out.find("\n## G46 "), std::string::npos);
  EXPECT_NE(out.find("\n## G50 "), std::string::npos);
  EXPECT_EQ(out.find("… "), std::string::npos);

  // A page size of 0 renders no groups, but the footer still offers all 50 from offset 0.
  o.offset = 0;
  o.max_groups = 0;
  EXPECT_EQ(render(many.entries, many.units, {}, o),
            header(100, 50, 0, 0, 50, 0) +
                "… 50 more groups not shown: continue with `--offset 0` (add `--brief` for one line per group; "
                "`--tier identical|near|similar` filters).\n");

  // Offsets past the end and sizes that would overflow show nothing extra.
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  // Offset 60 and the largest uint64 offsets are past all 50 groups, so nothing is shown. Offset 1
  // with an unbounded size shows the remaining 49, with no footer, even though 1 + max would wrap.
  for (auto [offset, max] : {std::pair<uint64_t, uint64_t>{60, 40}, {huge, huge}, {huge, 1}, {1, huge}}) {
    o.offset = offset;
    o.max_groups = max;
    o.brief = true;
    out = render(many.entries, many.units, {}, o);
    size_t shown = offset >= 50 ? 0 : 49;
    // Checks only that the header carries the expected "showing" count; the body is compared
    // through the count below.
    EXPECT_EQ(out, header(100, 50, shown, 0, 50, 0) + out.substr(header(100, 50, shown, 0, 50, 0).size()));
    EXPECT_EQ(count(out, " x2 `f` "), shown);
    EXPECT_EQ(count(out, "more groups not shown"), 0u);
  }
}

// Two units over written files; returns the rendered section.
std::string section_for(const std::string& a_text, const std::string& b_text, uint32_t a_end, uint32_t b_end,
                        uint64_t preview_lines = 8, bool delete_a = false, uint32_t start = 1) {
  // delete_a removes a.py after writing it while the FileMap still names it, which gives an
  // unreadable first side.
  TempDir dir;
  write_file(dir / "a.py", a_text);
  write_file(dir / "b.py", b_text);
  if (delete_a) std::filesystem::remove(dir / "a.py");
  std::vector<Unit> units = {unit("a.py", "f", start, a_end), unit("b.py", "f", start, b_end)};
  FileMap files = {{"a.py", dir / "a.py"}, {"b.py", dir / "b.py"}};
  Options o;
  o.preview_lines = preview_lines;
  // A single 0.8 match between a.py and b.py under the given preview length.
  std::string out =
      render(rank_groups(units, {match(units[0], units[1], scores(0.8))}, std::nullopt), units, files, o);
  // Drops the header so the checks only see the group's section.
  return out.substr(out.find("## G1"));
}

// Lines "x<from>" to "x<to>", one per line, each ending with a newline.
std::string numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += fmt::format("x{}\n", i);
  return s;
}

TEST(ReviewRender, TrailingWhiteSpaceIsTextuallyIdentical) {
  // Trailing spaces and tabs do not stop two bodies from being textually identical.
  std::string out = section_for("a = 1\nb = 2\n", "a = 1   \nb = 2\t\n", 2, 2);
  EXPECT_NE(out.find("diff (first vs second): textually identical\npreview of f:\n"), std::string::npos) << out;
}

TEST(ReviewRender, PreviewCutsAndEllipsis) {
  // The default preview shows 8 lines and then an ellipsis row with an empty line-number gutter.
  std::string out = section_for(numbered(1, 30), numbered(1, 30), 30, 30);
  EXPECT_NE(out.find("preview of f:\n```\n    1| x1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    8| x8\n      | … \n```\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("    9| "), std::string::npos);

  // A preview length of 0 leaves only the ellipsis row.
  out = section_for(numbered(1, 30), numbered(1, 30), 30, 30, 0);
  EXPECT_NE(out.find("preview of f:\n```\n      | … \n```\n\n"), std::string::npos) << out;

  // The largest preview length shows all 30 lines, with no ellipsis row.
  out = section_for(numbered(1, 30), numbered(1, 30), 30, 30, std::numeric_limits<uint64_t>::max());
  EXPECT_NE(out.find("   30| x30\n```\n\n"), std::string::npos) << out;

  // A long line is cut to 110 characters.
  std::string long_line(150, 'y');
  // Preview lines are cut to 110 characters, while diff rows are cut to 100.
  out = section_for(long_line + "\n", "z\n", 1, 1);
  EXPECT_NE(out.find("    1| " + std::string(110, 'y') + "\n```"), std::string::npos) << out;
  EXPECT_NE(out.find("\n-" + std::string(100, 'y') + "\n+z\n"), std::string::npos) << out;
}

TEST(ReviewRender, DiffHunksAndTruncation) {
  // Changes at lines 2 and 9 of ten: two hunks with one line of context.
  std::string a = numbered(1, 10), b = numbered(1, 10);
  b.replace(b.find("x2\n"), 3, "y2\n");
  b.replace(b.find("x9\n"), 3, "y9\n");
  std::string out = section_for(a, b, 10, 10);
  // Each hunk holds one line of context on either side and is followed by "…", including the last
  // one.
  EXPECT_NE(out.find("diff (first vs second, 80% of lines equal):\n```diff\n"
                     " x1\n-x2\n+y2\n x3\n…\n x8\n-x9\n+y9\n x10\n…\n```\n"),
            std::string::npos)
      << out;

  // Nothing in common: 40 lines of changes stop after 22.
  out = section_for(numbered(1, 20), numbered(21, 40), 20, 20);
  std::string expected = "diff (first vs second, 0% of lines equal):\n```diff\n";
  for (int i = 1; i <= 20; ++i) expected += fmt::format("-x{}\n", i);
  expected += "+x21\n+x22\n… (diff truncated)\n```\n";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST(ReviewRender, UnreadableSourcesDropTheirBlocks) {
  // The first unit's file is gone: neither diff nor preview.
  std::string out = section_for("a\n", "b\n", 1, 1, 8, true);
  EXPECT_EQ(out.find("diff ("), std::string::npos) << out;
  EXPECT_EQ(out.find("preview"), std::string::npos) << out;
  // Without either block, the section ends with the line before the blank separator.
  EXPECT_EQ(out.substr(out.size() - 3), ")\n\n");

  // Invalid UTF-8 in the second file: the preview stays, the diff goes.
  out = section_for("a\n", "b\xff\n", 1, 1);
  EXPECT_EQ(out.find("diff ("), std::string::npos) << out;
  EXPECT_NE(out.find("preview of f:\n```\n    1| a\n```\n"), std::string::npos) << out;

  // Ranges reaching past the end of the (now shorter) files are cut short;
  // ranges wholly past it give empty texts.
  out = section_for("a\n", "b\n", 40, 40);
  EXPECT_NE(out.find("```diff\n-a\n+b\n…\n```\npreview of f:\n```\n    1| a\n```\n"), std::string::npos) << out;
  // Spans of 40-45 start past the end, so both texts are empty. Empty texts count as textually
  // identical, and the preview fence is empty.
  out = section_for("a\n", "b\n", 45, 45, 8, false, 40);
  EXPECT_NE(out.find("diff (first vs second): textually identical\npreview of f:\n```\n```\n"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace velmora::review
