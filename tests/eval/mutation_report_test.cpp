// The mutation robustness report on a tiny dataset.
#include <gtest/gtest.h>

#include <sstream>

#include "eval/bench.h"
#include "extract/extract.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "support.h"

namespace velmora {
namespace {

using test::TempDir;
using test::write_file;

const char* const kScript = R"(export function scaleAll(values: number[], factor: number): number[] {
  const out: number[] = [];
  for (const v of values) {
    out.push(Math.round(v * factor));
  }
  return out;
}
)";

// A function, then a four-line empty list that is a module-level value until
// the loop after it folds into a one-line comprehension.
const char* const kPython = R"(def double_all(values):
    doubled = []
    for v in values:
        doubled.append(v * 2)
    return doubled

ys = [


]
for y in range(3):
    ys.append(y)
)";

const std::string kHeader =
    "mutation               n    recall     @0.5     @0.7  combined structure   name  stmt_exact\n";

const char* const kLabels[] = {"rename-all",    "swap-statements",       "temp-variable", "add-logging",
                               "add-dead-code", "loop-to-comprehension", "combined"};

struct ReportRun {
  std::optional<Error> error;
  std::string out;
};

ReportRun report(const std::filesystem::path& dataset, const std::vector<ModelSet>& sets, uint64_t min_tokens) {
  std::ostringstream out;
  ReportRun r;
  auto result = mutation_report(out, dataset, sets, comparisons(), min_tokens);
  if (!result.is_ok()) r.error = result.error;
  r.out = out.str();
  return r;
}

// Two strict models whose only units are the same function labelled with
// different tasks: the different-task baseline is then exactly the score of a
// unit against an unchanged copy of itself.
std::vector<ModelSet> twin_sets() {
  std::vector<Unit> units = extract_units("a.ts", Lang::TypeScript, kScript);
  return {{"strict/m1", {{"01", units.at(0)}}}, {"strict/m2", {{"02", units.at(0)}}}};
}

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  for (std::string_view l : split_lines(out)) lines.emplace_back(l);
  return lines;
}

TEST(MutationReport, UnchangedUnitEqualsThresholdAndIsNoHit) {
  TempDir dir;
  write_file(dir / "impls/m1/a.ts", kScript);
  ReportRun r = report(dir.path, twin_sets(), 1);
  ASSERT_FALSE(r.error);
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1],
            "== mutation robustness: original vs mutated copy (threshold 1.00 = 1% FPR on different-task pairs) ==");
  EXPECT_EQ(lines[2] + "\n", kHeader);
  // TypeScript is left alone by loop folding: the unit scores as its own twin,
  // exactly the threshold, so it is no threshold hit but a 0.5 and 0.7 hit.
  EXPECT_EQ(lines[8], "loop-to-comprehension     1      0.0%   100.0%   100.0%      1.00      1.00   1.00        1.00");
  for (size_t k = 0; k < 7; ++k)
    EXPECT_EQ(lines[3 + k].rfind(pad_right(kLabels[k], 18) + "     1", 0), 0u) << lines[3 + k];
}

TEST(MutationReport, MinTokensBoundary) {
  TempDir dir;
  write_file(dir / "impls-hard/m1/sub/a.ts", kScript);  // counted whatever the task files say
  std::vector<ModelSet> sets = twin_sets();
  uint64_t tokens = sets[0].items[0].unit.token_count;
  ReportRun at = report(dir.path, sets, tokens);
  ReportRun above = report(dir.path, sets, tokens + 1);
  EXPECT_NE(at.out.find("\nloop-to-comprehension     1      0.0%   100.0%   100.0%"), std::string::npos) << at.out;
  // One token short: nothing compared, and no different-task samples either.
  EXPECT_NE(above.out.find("\nloop-to-comprehension     0      0.0%     0.0%     0.0%      0.00      0.00   0.00        0.00\n"),
            std::string::npos)
      << above.out;
  EXPECT_NE(above.out.find("no different-task pairs"), std::string::npos) << above.out;
}

TEST(MutationReport, FileWhoseUnitCountChangesIsLeftOut) {
  TempDir dir;
  write_file(dir / "impls/m1/a.ts", kScript);
  write_file(dir / "impls-loose/m1/.hidden/01_b.py", kPython);
  ReportRun r = report(dir.path, twin_sets(), 1);
  ASSERT_FALSE(r.error);
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  const char* const counts[] = {"3", "3", "3", "3", "3", "1", "1"};
  for (size_t k = 0; k < 7; ++k)
    EXPECT_EQ(lines[3 + k].rfind(pad_right(kLabels[k], 18) + pad_left(counts[k], 6), 0), 0u) << lines[3 + k];
}

TEST(MutationReport, UnreadableFileEndsTheReportSilently) {
  TempDir dir;
  write_file(dir / "impls/m1/a.py", "\xff\xfe not text\n");
  ReportRun r = report(dir.path, twin_sets(), 1);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, "stream did not contain valid UTF-8");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace velmora
