// The threshold sweep: alarm map, false-alarm and recall rows, headers.
#include "eval/sweep.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/numfmt.h"

using namespace velmora;

namespace {

// The fifth field is non-empty only for a score above zero, and lang defaults to python, which is
// the key the row filter takes.
AlarmMap::Entry alarm(const std::string& set, const std::string& file, uint32_t line, double score,
                      std::string_view lang = "python") {
  return AlarmMap::Entry{set, file, line, score, score > 0 ? "neg.py:1 f" : "", lang};
}

Unit unit(std::vector<uint64_t> kgrams, Lang lang = Lang::Python) {
  Unit u;
  u.file = std::string("a.py");
  u.name = std::string("f");
  u.lang = lang;
  u.start_line = 1;
  u.end_line = 9;
  u.lines = 9;
  u.token_count = 40;
  u.kgrams = std::move(kgrams);
  return u;
}

}  // namespace

TEST(Sweep, FalseAlarmBoundaryAt045) {
  AlarmMap m;
  m.put(alarm("strict/a", "x.py", 1, 0.45));
  m.put(alarm("strict/a", "x.py", 9, 0.4499999));
  m.put(alarm("strict/a", "y.py", 1, 0.0));  // no match at all
  m.put(alarm("strict/a", "z.py", 1, 0.8));
  m.put(alarm("strict/a", "t.ts", 1, 0.9, "typescript"));
  EXPECT_EQ(false_alarm_row(m, "python"),
            "python FALSE-ALARM rate (queries)   50.0%  25.0%  25.0%  25.0%  25.0%  25.0%  (n=4)");
  EXPECT_EQ(false_alarm_row(m, "typescript"),
            "typescript FALSE-ALARM rate (queries) 100.0% 100.0% 100.0% 100.0% 100.0% 100.0%  (n=1)");
}

// Puts are keyed on set, file and start line, so a repeated key takes the later score in place and
// the entries hold 0.2, 0.7 and 0.6.
TEST(Sweep, SharedAlarmKeysKeepTheLaterValue) {
  AlarmMap m;
  m.put(alarm("strict/a", "x.py", 3, 0.9));   // a class starting on line 3
  m.put(alarm("strict/b", "x.py", 3, 0.7));   // another model set
  m.put(alarm("strict/a", "x.py", 3, 0.2));   // its method on the same line
  m.put(alarm("strict/a", "x.py", 4, 0.6));
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].score, 0.2);
  EXPECT_EQ(m.entries[1].set_key, "strict/b");
  EXPECT_EQ(m.entries[2].start_line, 4u);
  // Two of three pass up to 0.60 (66.7%), only 0.7 passes at 0.70 (33.3%) and none pass at 0.80.
  EXPECT_EQ(false_alarm_row(m, "python"),
            "python FALSE-ALARM rate (queries)   66.7%  66.7%  66.7%  66.7%  33.3%   0.0%  (n=3)");
}

// The match scores 0.6, so it counts in each column up to 0.60 and in none above.
TEST(Sweep, RecallRowCountsBestSameTaskScore) {
  // The query (task 01) meets an equal unit of task 01 and nothing of task 02;
  // the candidate's language is not tested.
  std::vector<ModelSet> sets = {{"strict/a", {{"01", unit({1, 2, 3, 4})}, {"03", unit({1, 2})}}},
                                {"strict/b", {{"01", unit({1, 2, 3, 4}, Lang::TypeScript)}, {"02", unit({1, 2})}}}};
  // only_ab admits set a against set b and no other pair.
  Comparison only_ab{"strict~strict (cross-model)",
                     [](const std::string& a, const std::string& b) { return a == "strict/a" && b == "strict/b"; }};
  // structural 1 × 0.6 = 0.6: counts up to the 0.6 column.
  EXPECT_EQ(recall_row(sets, only_ab, false, 8),
            "python strict~strict (cross-model) 100.0% 100.0% 100.0% 100.0%   0.0%   0.0%");
  EXPECT_EQ(recall_row(sets, only_ab, true, 8),
            "typescript strict~strict (cross-model)   0.0%   0.0%   0.0%   0.0%   0.0%   0.0%");
  // 41 is above the 40 tokens every unit() has, and the row falls to zero.
  EXPECT_EQ(recall_row(sets, only_ab, false, 41),
            "python strict~strict (cross-model)   0.0%   0.0%   0.0%   0.0%   0.0%   0.0%");
}

// No sets and a missing negatives path still print every header and every row, with each column at
// 0.0%.
TEST(Sweep, EmptyRunPrintsEveryHeader) {
  std::ostringstream out;
  sweep(out, {}, comparisons(), "/nonexistent/negatives", 8);
  std::string zeros = "   0.0%   0.0%   0.0%   0.0%   0.0%   0.0%";
  std::string expected =
      "\n== threshold sweep vs. negatives corpus /nonexistent/negatives (0 units) ==\n"
      "highest-scoring negatives (inspect by hand: real duplicates or false alarms?):\n"
      "\nrecall of true pairs @ threshold     0.45   0.50   0.55   0.60   0.70   0.80\n";
  for (std::string lang : {"python", "typescript"}) {
    for (const Comparison& c : comparisons()) {
      // Labels are padded to 34 characters, but the 37-character typescript false-alarm label
      // stays whole, so its first column follows at once.
      expected += pad_right(lang + " " + c.label, 34) + zeros + "\n";
    }
    expected += pad_right(lang + " FALSE-ALARM rate (queries)", 34) + zeros + "  (n=0)\n";
  }
  EXPECT_EQ(out.str(), expected);
}
