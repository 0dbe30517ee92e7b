// `review --json`: the structured page. Group ids survive paging, the tier
// filter and unrelated edits; the closest pair and its diff name their sides
// by member, also when the pair's first unit is listed second.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "cli/review.h"
#include "support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Runs the command with --json and parses its stdout; json::parse throws on malformed output,
// which fails the test. ordered_json keeps keys in the order they were emitted, which the "id
// comes first" check relies on.
json review_json(const fs::path& root, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"review", root.string(), "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  test::RunResult r = test::run_velmora(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return json::parse(r.out);
}

// Group id → its members' "file:start-end", for every group of a page.
std::map<std::string, std::vector<std::string>> ids_of(const json& page) {
  // Maps each group id to its members, each recorded as the file name, a colon and the start line.
  // A std::map keeps the ids sorted, so two pages compare independently of group order.
  std::map<std::string, std::vector<std::string>> out;
  for (const json& g : page["groups"])
    for (const json& m : g["members"])
      out[g["id"]].push_back(m["file"].get<std::string>() + ":" + std::to_string(m["start_line"].get<int>()));
  return out;
}

void copy_tree(const fs::path& from, const fs::path& to) {
  // Copies the fixture into a temporary folder so that tests can edit or delete files without
  // touching the shared fixture. overwrite_existing lets the copy land in a folder that already
  // exists.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// A two-group page starting at offset 0: "shown" is 2 and "next_offset" is offset + shown = 2. The
// totals still count all 3 groups and 9 units.
TEST(ReviewJson, PageShapeAndTotals) {
  TempDir t;
  copy_tree(test::fixture("review/basic"), t.path);
  json page = review_json(t.path, {"--max-groups", "2"});
  // The root is reported as an absolute, lexically normalized path, while each member's "file"
  // stays relative and its "path" is absolute.
  EXPECT_EQ(page["root"], fs::absolute(t.path).lexically_normal().string());
  EXPECT_EQ(page["units_scanned"], 9);
  EXPECT_EQ(page["total_groups"], 3);
  EXPECT_EQ(page["tier_counts"], json::parse(R"({"identical": 2, "near": 1, "similar": 0})"));
  EXPECT_EQ(page["offset"], 0);
  EXPECT_EQ(page["shown"], 2);
  EXPECT_EQ(page["next_offset"], 2);
  ASSERT_EQ(page["groups"].size(), 2u);
  const json& g = page["groups"][0];
  // The id has to be the first key of each group object.
  EXPECT_EQ(g.begin().key(), "id");
  // The id is a fixed 16 characters long; its content is compared only for equality in the next
  // test.
  EXPECT_EQ(g["id"].get<std::string>().size(), 16u);
  EXPECT_EQ(g["number"], 1);
  EXPECT_EQ(g["tier"], "identical");
  EXPECT_EQ(g["label"], "IDENTICAL");
  EXPECT_EQ(g["notes"], json::array({"same name"}));
  ASSERT_EQ(g["members"].size(), 2u);
  EXPECT_EQ(g["members"][0]["file"], "config_a.py");
  EXPECT_EQ(g["members"][0]["path"], (fs::absolute(t.path) / "config_a.py").lexically_normal().string());
  EXPECT_EQ(g["members"][1]["file"], "config_b.py");
  EXPECT_EQ(g["members"][0]["kind"], "function");
  EXPECT_EQ(g["members"][0]["name"], "parse_config");
  EXPECT_EQ(g["members"][0]["end_line"], 7);
  // The token count only has to exceed 8, so the check does not pin the exact number.
  EXPECT_GT(g["members"][0]["tokens"].get<int>(), 8);
  EXPECT_EQ(g["diff"]["textually_identical"], true);
  EXPECT_EQ(g["differs"]["summary"], "nothing detectable (identical after normalization)");
  // The noise group of five shows every member, not only the first eight lines' worth.
  const json& noise = page["groups"][1];
  // The noise group sits second on the page, behind the identical config group.
  EXPECT_EQ(noise["likely_noise"], true);
  EXPECT_EQ(noise["members"].size(), 5u);
  // rfind with position 0 returns 0 only when the reason starts with "parametrized twin", so this
  // is a prefix check.
  EXPECT_EQ(noise["noise_reason"].get<std::string>().rfind("parametrized twin", 0), 0u);
}

// Records the ids of the full, unfiltered listing; every other view is checked against it.
TEST(ReviewJson, IdsSurvivePagingTierFilterAndUnrelatedEdits) {
  TempDir t;
  copy_tree(test::fixture("review/basic"), t.path);
  auto all = ids_of(review_json(t.path));
  ASSERT_EQ(all.size(), 3u);

  // One page view: its flags and the number of groups it should list.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    size_t groups;
  };
  const std::vector<Case> views = {
      {"second page", {"--offset", "1", "--max-groups", "1"}, 1},
      {"last page", {"--offset", "2"}, 1},
      {"identical only", {"--tier", "identical"}, 2},
      {"near only", {"--tier", "near"}, 1},
      {"brief", {"--brief"}, 3},
  };
  // Every id on a partial page must map to exactly the members it had in the full listing. all[id]
  // inserts an empty list for an unknown id, so an id seen only in the partial page fails the
  // comparison instead of being skipped.
  for (const Case& c : views) {
    auto part = ids_of(review_json(t.path, c.args));
    EXPECT_EQ(part.size(), c.groups) << c.what;
    for (const auto& [id, members] : part) EXPECT_EQ(all[id], members) << c.what << " " << id;
  }

  // Unrelated edits: a new file, and code inserted above a group's members
  // (their lines move; their identity does not).
  write_file(t / "unrelated.py", "def lonely(a, b):\n    return a * b - 1\n");
  // Prepends four lines to clients.py, which shifts every unit in that file down by four lines.
  std::string clients = test::read_file(t / "clients.py");
  write_file(t / "clients.py", "import os\n\nSETTING = os.environ.get('X')\n\n" + clients);
  // The new unrelated.py function and the moved units must leave the set of ids unchanged.
  auto after = review_json(t.path);
  std::set<std::string> before_ids, after_ids;
  for (const auto& [id, m] : all) before_ids.insert(id);
  for (const json& g : after["groups"]) after_ids.insert(g["id"]);
  EXPECT_EQ(after_ids, before_ids);
  EXPECT_EQ(after["groups"][1]["members"][0]["start_line"], 5) << "the members did move";

  // A change of membership is a different group.
  fs::remove(t / "config_b.py");
  // Replacing config_b.py with config_c.py changes the membership of the parse_config group. Its
  // id changes, the other two ids survive, and the page still holds 3 groups.
  write_file(t / "config_c.py", test::read_file(t / "config_a.py"));
  auto changed = ids_of(review_json(t.path));
  size_t kept = 0;
  // count returns 0 or 1 for each id, so kept is the number of new ids that match old ones.
  for (const auto& [id, m] : changed) kept += before_ids.count(id);
  EXPECT_EQ(kept, 2u);
  EXPECT_EQ(changed.size(), 3u);
}

// The closest pair's first unit is the member listed second: the pair, the
// hints and the diff must say so rather than assume member order.
TEST(ReviewJson, DiffSidesAreNamedByMember) {
  TempDir dir;
  write_file(dir / "a.py", "def load(path):\n    with open(path) as f:\n        data = f.read()\n    return data\n");
  write_file(dir / "b.py", "def load(path):\n    with open(path) as f:\n        data = f.read().strip()\n    return data\n");
  // Builds units with the same metadata apart from their file; api is set separately below.
  auto unit = [](const std::string& file) {
    Unit u;
    u.file = file;
    u.name = "load";
    u.kind = UnitKind::Function;
    u.start_line = 1;
    u.end_line = 4;
    u.lines = 4;
    u.shape_seq = {1, 2, 3, 4};
    u.callees = {"a", "b", "c"};
    return u;
  };
  // Only b.py's unit calls strip, so the api difference shows which side a report treats as first.
  std::vector<Unit> units = {unit("a.py"), unit("b.py")};
  units[0].api = {"open", "read"};
  units[1].api = {"open", "read", "strip"};
  Scores s;
  s.combined = 0.85;
  s.structural = 0.9;
  s.name = 1.0;
  // Both files are mapped, so the diff and the preview can be read.
  review::FileMap files = {{"a.py", dir / "a.py"}, {"b.py", dir / "b.py"}};

  struct Case {
    const char* what;
    Match match;
    size_t first, second;
    std::string only_first, only_second;
  };
  // The same pair, oriented a→b and then b→a. Members are listed by file, so a.py is always member
  // 0, while closest_pair's first index follows the match's query unit.
  const std::vector<Case> cases = {
      {"first listed first", Match{unit_ref(units[0]), unit_ref(units[1]), s}, 0, 1, "        data = f.read()",
       "        data = f.read().strip()"},
      {"first listed second", Match{unit_ref(units[1]), unit_ref(units[0]), s}, 1, 0,
       "        data = f.read().strip()", "        data = f.read()"},
  };
  for (const Case& c : cases) {
    // Ranks the single match with no tier filter, then renders it with default options.
    review::Ranked ranked{units, review::rank_groups(units, {c.match}, std::nullopt)};
    json page = review::render_json(ranked, files, review::Options{}, dir.path.string());
    ASSERT_EQ(page["groups"].size(), 1u) << c.what;
    const json& g = page["groups"][0];
    EXPECT_EQ(g["members"][0]["file"], "a.py") << c.what;
    EXPECT_EQ(g["closest_pair"]["first"], c.first) << c.what;
    EXPECT_EQ(g["closest_pair"]["second"], c.second) << c.what;
    // Each diff side's location is derived from which member that side is.
    const std::string first_file = c.first == 0 ? "a.py" : "b.py", second_file = c.first == 0 ? "b.py" : "a.py";
    EXPECT_EQ(g["diff"]["first"], json({{"member", c.first}, {"location", first_file + ":1-4"}})) << c.what;
    EXPECT_EQ(g["diff"]["second"], json({{"member", c.second}, {"location", second_file + ":1-4"}})) << c.what;
    // Context rows start with a space, and the changed line gives a "-" row from the first side
    // and a "+" row from the second. Only one line of context appears around the change, so the
    // def line is left out, and the rows close with "…".
    EXPECT_EQ(g["diff"]["rows"], json::array({"     with open(path) as f:", "-" + c.only_first, "+" + c.only_second,
                                              "     return data", "…"}))
        << c.what;
    // 3 of the 4 lines are equal, so the equal share is 75.
    EXPECT_EQ(g["diff"]["equal_percent"], 75.0) << c.what;
    json strip = json::array({"strip"});
    // The api lists swap sides together with the orientation: strip is "only in second" when a.py
    // is first.
    EXPECT_EQ(g["differs"]["api_only_in_first"], c.first == 0 ? json::array() : strip) << c.what;
    EXPECT_EQ(g["differs"]["api_only_in_second"], c.first == 0 ? strip : json::array()) << c.what;
  }
}

// Neither gone.py nor gone2.py exists under t, so neither side can be read.
TEST(ReviewJson, DiffIsNullWhenASideCannotBeRead) {
  TempDir t;
  copy_tree(test::fixture("review/basic"), t.path);
  // The report re-reads sources after ranking; a file map without the files stands for files deleted meanwhile.
  Unit u;
  u.file = "gone.py";
  u.name = "f";
  u.kind = UnitKind::Function;
  u.start_line = 1;
  u.end_line = 10;
  u.lines = 10;
  // Two copies of the same unit, one renamed, form a pair between two different files.
  std::vector<Unit> units = {u, u};
  units[1].file = "gone2.py";
  Scores s;
  s.combined = 0.9;
  review::Ranked ranked{units, review::rank_groups(units, {Match{unit_ref(units[0]), unit_ref(units[1]), s}},
                                                   std::nullopt)};
  // The file map lists only gone.py, so gone2.py has no entry at all.
  json page = review::render_json(ranked, {{"gone.py", t / "gone.py"}}, review::Options{}, t.path.string());
  // The diff is null, not an empty object, when a side cannot be read.
  EXPECT_TRUE(page["groups"][0]["diff"].is_null());
  EXPECT_EQ(page["groups"][0]["members"][0]["path"], (t / "gone.py").string());
  // A mapped path is reported as it is stored in the map, while an unmapped file is joined to the
  // current working folder.
  EXPECT_EQ(page["groups"][0]["members"][1]["path"], (fs::current_path() / "gone2.py").string())
      << "a file missing from the map resolves against the working folder";
}

}  // namespace
}  // namespace velmora
