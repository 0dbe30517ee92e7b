// The bench command: task map, dataset labelling, comparisons, top-1 tables.
#include "eval/bench.h"

#include <cmath>
#include <gtest/gtest.h>

#include <sstream>

#include "support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// A minimal task file whose only target line names the given file.
std::string strict_task(const std::string& target) { return "# Parse\n\nTarget file: `" + target + "`\n"; }

// A unit whose signals against an equal unit are all 1.
Unit toy_unit(const std::string& file, uint32_t line, Lang lang = Lang::Python) {
  Unit u;
  u.file = file;
  u.name = "solve";
  u.kind = UnitKind::Function;
  u.lang = lang;
  u.start_line = line;
  u.end_line = line + 5;
  u.lines = 6;
  u.token_count = 30;
  // Fixed fingerprints and names, so any two toy units share every signal.
  u.kgrams = {1, 2, 3, 4};
  u.loose_kgrams = {5, 6};
  u.name_words = {"solve"};
  u.callees = {"len"};
  return u;
}

}  // namespace

// Only the first target line of a file counts (07); an unclosed backtick runs to the end of the
// line with the CR dropped (08); an empty pair gives an empty target (09); notes.txt is not read.
TEST(BenchTasks, TargetBetweenBackticks) {
  TempDir d;
  write_file(d / "tasks/07-parse.md", strict_task("parse_args.py") + "Target file: `ignored.py`\n");
  write_file(d / "tasks/08-open.md", "Intro\r\nTarget file: `open_end.ts\r\n");
  write_file(d / "tasks/09-empty.md", "Target file: `` then `x.py`\n");
  write_file(d / "tasks/notes.txt", "no target here\n");
  auto map = read_task_map(d.path);
  ASSERT_TRUE(map.is_ok()) << map.error.message;
  TaskMap expected = {{"parse_args.py", "07"}, {"open_end.ts", "08"}, {"", "09"}};
  EXPECT_EQ(*map.value, expected);
}

// Any file without a backtick-quoted target fails with its path in the message; a dataset with no
// tasks folder reports the OS error text.
TEST(BenchTasks, Errors) {
  struct Case {
    std::string content;
    bool ok;
  } cases[] = {
      {"Target file: `a.py`\n", true},
      {"no target line\n", false},
      {"Target file: a.py (no backticks)\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TempDir d;
    write_file(d / "tasks/01-x.md", c.content);
    auto map = read_task_map(d.path);
    EXPECT_EQ(map.is_ok(), c.ok) << c.content;
    if (!c.ok) {
      EXPECT_EQ(map.error.message, "no target file in " + (d.path / "tasks/01-x.md").string());
    }
  }
  TempDir empty;
  auto missing = read_task_map(empty.path);
  ASSERT_FALSE(missing.is_ok());
  EXPECT_EQ(missing.error.message, "No such file or directory (os error 2)");
}

// The task map is read before anything is printed, so a bad task leaves stdout empty.
TEST(BenchTasks, CommandPrintsNothingOnTaskError) {
  TempDir d;
  write_file(d / "tasks/01-x.md", "Target file: none\n");
  write_file(d / "impls/m/a.py", "def f():\n    return 1\n");
  auto r = run_velmora({"bench", "--dataset", d.path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: no target file in " + (d.path / "tasks/01-x.md").string() + "\n");
}

// The id is the first two bytes of the name, and none if the name is shorter; "é" is two bytes, so
// "éx" yields it whole, while in "aé" the cut falls inside it and gives none.
TEST(BenchTasks, TwoByteIds) {
  struct Case {
    std::string name;
    std::optional<std::string> id;
  } cases[] = {
      {"07-parse.md", "07"}, {"07", "07"},        {"7", std::nullopt},
      {"", std::nullopt},    {"\xC3\xA9x", "\xC3\xA9"}, {"a\xC3\xA9.py", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(two_byte_id(c.name), c.id) << c.name;
}

// key_pair checks the kinds in argument order, so swapping them fails; key_model takes the segment
// after the first slash up to the next one, and gives empty when there is no slash.
TEST(BenchKeys, PairAndModel) {
  EXPECT_TRUE(key_pair("strict/a", "loose/b", "strict", "loose"));
  EXPECT_FALSE(key_pair("strict/a", "loose/b", "loose", "strict"));
  EXPECT_EQ(key_model("hard/gen-a"), "gen-a");
  EXPECT_EQ(key_model("hard/gen-a/x"), "gen-a");
  EXPECT_EQ(key_model("nokey"), "");
}

// Same-model pairs are never accepted, and mixed comparisons take the kinds in label order only:
// strict~loose accepts strict/m1 with loose/m2, but loose/m1 with strict/m2 matches none.
TEST(BenchKeys, NoModelComparedWithItself) {
  const auto& comps = comparisons();
  ASSERT_EQ(comps.size(), 6u);
  const char* labels[] = {"strict~strict (cross-model)", "loose~loose  (cross-model)", "hard~hard    (cross-model)",
                          "strict~loose (cross-model)",  "strict~hard  (cross-model)", "loose~hard   (cross-model)"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(comps[i].label, labels[i]);
  struct Case {
    const char* a;
    const char* b;
    int accepted_by;  // -1: none
  } cases[] = {
      {"strict/m1", "strict/m1", -1}, {"strict/m1", "strict/m2", 0}, {"loose/m1", "loose/m2", 1},
      {"hard/m2", "hard/m1", 2},      {"strict/m1", "loose/m1", -1}, {"strict/m1", "loose/m2", 3},
      {"strict/m1", "hard/m2", 4},    {"loose/m1", "hard/m1", -1},   {"loose/m1", "hard/m2", 5},
      {"loose/m1", "strict/m2", -1},  {"hard/m1", "loose/m2", -1},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(comps[i].accepts(c.a, c.b), i == c.accepted_by) << c.a << " " << c.b << " " << i;
}

// Strict items are files under impls/<model>/ at any depth whose base name is a task target;
// other.py, notes.md and stray.py give nothing, yet gen-b still gets an empty set. Loose items
// take their task id from the file name's first two bytes and keep every unit in the file.
TEST(BenchDataset, StrictAndLooseLabelling) {
  TempDir d;
  write_file(d / "tasks/07-parse.md", strict_task("parse_args.py"));
  const std::string body = "def parse(argv):\n    out = {}\n    for a in argv:\n        out[a] = len(a)\n    return out\n";
  write_file(d / "impls/gen-a/parse_args.py", body);
  write_file(d / "impls/gen-a/lib/deep/parse_args.py", body);
  write_file(d / "impls/gen-a/other.py", body);
  write_file(d / "impls/gen-b/notes.md", "not code\n");
  write_file(d / "impls/stray.py", body);  // not in a model folder
  write_file(d / "impls-loose/gen-a/07_solution.py", body + "\ndef helper(x):\n    return [x, x]\n");
  write_file(d / "impls-loose/gen-a/8.py", body);              // "8." is a two-byte id like any other
  write_file(d / "impls-loose/gen-a/a\xC3\xA9.py", body);  // cut inside "é": skipped
  auto sets = load_model_sets(d.path, *read_task_map(d.path).value, false, false);
  // Sets come strict first, then loose, with models in name order.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0].key, "strict/gen-a");
  EXPECT_EQ(sets[1].key, "strict/gen-b");
  EXPECT_EQ(sets[2].key, "loose/gen-a");
  std::vector<std::string> strict_files;
  for (const Item& it : sets[0].items) {
    EXPECT_EQ(it.task, "07");
    strict_files.push_back(it.unit.file);
  }
  std::sort(strict_files.begin(), strict_files.end());
  EXPECT_EQ(strict_files, (std::vector<std::string>{"lib/deep/parse_args.py", "parse_args.py"}));
  EXPECT_TRUE(sets[1].items.empty());
  std::vector<std::pair<std::string, std::string>> loose;
  for (const Item& it : sets[2].items) loose.emplace_back(it.task, it.unit.name);
  std::sort(loose.begin(), loose.end());
  EXPECT_EQ(loose, (std::vector<std::pair<std::string, std::string>>{
                       {"07", "helper"}, {"07", "parse"}, {"8.", "parse"}}));
}

// Hard files sit one folder deeper, under the task id; with the last flag false, __init__ and
// __repr__ are dropped, while the class and total stay.
TEST(BenchDataset, BoilerplateFilter) {
  TempDir d;
  write_file(d / "tasks/01-box.md", strict_task("box.py"));
  write_file(d / "impls-hard/m/01/box.py",
             "class Box:\n    def __init__(self, items):\n        self.items = list(items)\n\n"
             "    def __repr__(self):\n        return 'Box(%r)' % (self.items,)\n\n"
             "    def total(self):\n        return sum(i for i in self.items)\n");
  auto tasks = *read_task_map(d.path).value;
  auto names = [&](bool keep) {
    std::vector<std::string> out;
    auto sets = load_model_sets(d.path, tasks, false, keep);
    for (const Item& it : sets.at(0).items) {
      EXPECT_EQ(it.task, "01");
      out.push_back(it.unit.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(false), (std::vector<std::string>{"Box", "total"}));
  EXPECT_EQ(names(true), (std::vector<std::string>{"Box", "__init__", "__repr__", "total"}));
}

TEST(BenchTop1, TieRules) {
  // last_best returns the last index among equal maxima; of 0.0 and -0.0, index 0 wins because +0
  // ranks higher.
  EXPECT_EQ(last_best({0.5, 0.7, 0.7, 0.1}), 2u);
  EXPECT_EQ(last_best({0.0, -0.0}), 0u);  // +0 ranks above -0
  EXPECT_EQ(last_best({0.3}), 0u);
  // ranked sorts from high to low, but ties keep ascending index (1 before 2), unlike last_best.
  EXPECT_EQ(ranked({0.5, 0.7, 0.7, 0.9}), (std::vector<size_t>{3, 1, 2, 0}));
}

TEST(BenchTables, PercentagesHaveOneDecimal) {
  // Full precision ran the columns together ("66.66666666666667%33.3..."):
  // every table cell has one decimal, rounded, whatever the fraction.
  struct Case {
    uint64_t hits, n;
    const char* text;
  };
  // 9999/10000 is 99.99% and rounds to 100.0; a zero n behaves as one, so 0/0 prints 0.0 and 5/0
  // prints 500.0.
  for (const Case& c : {Case{1, 3, "33.3"}, Case{2, 3, "66.7"}, Case{1, 6, "16.7"}, Case{0, 0, "0.0"},
                        Case{3, 3, "100.0"}, Case{5, 0, "500.0"}, Case{999, 1000, "99.9"}, Case{9999, 10000, "100.0"}})
    EXPECT_EQ(percent_of(c.hits, c.n), c.text) << c.hits << "/" << c.n;
  EXPECT_EQ(percent_text(std::nan("")), "NaN");  // recall over no pairs at all
}

TEST(BenchTop1, LastWinsForSignalsFirstThreeForCombinedAt3) {
  // Four equal candidates: the last solves the query's task, the first three do not.
  std::vector<ModelSet> sets = {{"strict/a", {{"01", toy_unit("q.py", 1)}}},
                                {"strict/b",
                                 {{"02", toy_unit("c1.py", 1)},
                                  {"02", toy_unit("c2.py", 1)},
                                  {"02", toy_unit("c3.py", 1)},
                                  {"01", toy_unit("c4.py", 1)}}}};
  // Only strict/a as query against strict/b is accepted, so there is one python query and no
  // typescript query.
  std::vector<Comparison> comps = {
      {"strict~strict (cross-model)", [](const std::string& a, const std::string& b) { return a == "strict/a" && b == "strict/b"; }}};
  std::ostringstream out;
  print_top1(out, sets, comps, 8);
  // Single signals pick the last of the tied candidates, c4, which is correct; combined@3 takes
  // ranked's first three, c1 to c3, which all miss.
  EXPECT_EQ(out.str(),
            "\n== python: top-1 accuracy (queries) ==\n"
            "                               structure   contain      name   callees  combined  combined@3\n"
            "strict~strict (cross-model)       100.0%    100.0%    100.0%    100.0%    100.0%        0.0%   (n=1)\n"
            "\n== typescript: top-1 accuracy (queries) ==\n"
            "                               structure   contain      name   callees  combined  combined@3\n"
            "strict~strict (cross-model)         0.0%      0.0%      0.0%      0.0%      0.0%        0.0%   (n=0)\n");
}

TEST(BenchTop1, EmptyDatasetRows) {
  std::ostringstream out;
  print_top1(out, {}, comparisons(), 8);
  std::string text = out.str();
  EXPECT_NE(text.find("\nloose~hard   (cross-model)          0.0%      0.0%      0.0%      0.0%      0.0%        0.0%   (n=0)\n"),
            std::string::npos)
      << text;
  // Each of two languages prints a blank line, a heading, a column header and six rows: 2 * (2 + 1
  // + 6) = 18 newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * (2 + 1 + 6));
}

TEST(BenchCommand, SectionsInOrder) {
  TempDir d;
  write_file(d / "data/tasks/01-sum.md", strict_task("total.py"));
  write_file(d / "data/tasks/02-words.md", strict_task("words.py"));
  const char* total[] = {"def total(xs):\n    s = 0\n    for x in xs:\n        s += x\n    return s\n",
                         "def add_all(values):\n    result = 0\n    for v in values:\n        result = result + v\n    return result\n"};
  const char* words[] = {"def words(text):\n    return [w.lower() for w in text.split() if w.strip()]\n",
                         "def split_words(s):\n    out = []\n    for part in s.split():\n        out.append(part.lower())\n    return out\n"};
  for (int m = 0; m < 2; ++m) {
    write_file(d / ("data/impls/m" + std::to_string(m) + "/total.py"), total[m]);
    write_file(d / ("data/impls/m" + std::to_string(m) + "/words.py"), words[m]);
  }
  write_file(d / "neg/app.py", "def handler(request):\n    body = request.json()\n    return {'ok': True, 'n': len(body)}\n");
  // Runs from the temp dir with relative paths; only strict sets exist, so only they are loaded.
  auto r = run_velmora({"bench", "--dataset", "data", "--negatives", "neg"}, "", d.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head =
      "level: functions/classes\nloaded strict/m0: 2 units\nloaded strict/m1: 2 units\n"
      "\n== python: top-1 accuracy (queries) ==\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  size_t at = 0;
  for (std::string section : {"\n== typescript: top-1 accuracy (queries) ==\n",
                              "\n== python: recall of same-task pairs at 1% false-positive rate",
                              "\n== typescript: recall of same-task pairs", "\nfitted on all data: bias=",
                              "  score threshold at 1.0% pooled FPR: ", "  score threshold at 0.1% pooled FPR: ",
                              "\n== threshold sweep vs. negatives corpus neg (1 units) ==\n",
                              "\nrecall of true pairs @ threshold", "\npython FALSE-ALARM rate (queries)",
                              "  (n=4)\ntypescript strict~strict"}) {
    // Each search starts at the previous match, so the sections must appear in this order.
    size_t next = r.out.find(section, at);
    ASSERT_NE(next, std::string::npos) << section << "\n" << r.out;
    at = next;
  }
  EXPECT_NE(r.out.find("\nstrict~strict (cross-model)   "), std::string::npos);
  // Two models with two tasks each give n=4 cross-model queries.
  EXPECT_NE(r.out.find("   (n=4)\nloose~loose  (cross-model)"), std::string::npos) << r.out;

  auto files = run_velmora({"bench", "--dataset", "data", "--file-level"}, "", d.path);
  ASSERT_EQ(files.status, 0) << files.err;
  const std::string files_head = "level: whole files\nloaded strict/m0: 2 units\nloaded strict/m1: 2 units\n\n";
  // --file-level changes the level line; with one unit per file, each model still has 2 units.
  EXPECT_EQ(files.out.substr(0, files_head.size()), files_head);
}
