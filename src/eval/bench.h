// The evaluation harness shared records: labelled units of the benchmark
// dataset grouped by (variant, model), and the six ways of pairing them.
//
// Dataset layout below the dataset folder:
//   tasks/NN*.md          one task per file; NN (first two bytes) is the id and
//                         the first "Target file:" line names the target file
//                         between backticks
//   impls/<model>/        "strict": files carry the target file's name
//   impls-loose/<model>/  "loose": file paths start with the task id
//   impls-hard/<model>/   "hard": same naming as loose
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/progress.h"
#include "cli/args.h"
#include "match/scoring.h"
#include "extract/unit.h"

namespace velmora {

// One unit labelled with the two-character id of the task it solves.
struct Item {
  std::string task;
  Unit unit;
};

// The items of one model in one variant; key = variant + "/" + model name.
struct ModelSet {
  std::string key;
  std::vector<Item> items;
};

// One way of pairing a query model set (A) with a candidate model set (B).
struct Comparison {
  std::string label;
  std::function<bool(const std::string& a_key, const std::string& b_key)> accepts;
};

// The six comparisons, in report order.
const std::vector<Comparison>& comparisons();

// `pair`: a's variant is x and b's variant is y. `model`: the model part of a key.
bool key_pair(const std::string& a, const std::string& b, const std::string& x, const std::string& y);
std::string key_model(const std::string& key);

// One scored unit pair of the pair report (also the mutation report's baseline).
struct Sample {
  uint8_t comparison = 0;
  bool is_typescript = false;
  std::array<double, 10> features{};  // structural, loose, kinds, literals, api, name, callees,
                                      // stmt_exact, stmt_shape, stmt_lcs
  uint32_t task_number = 0;
  bool same_task = false;
};

std::vector<Sample> collect_samples(const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                                    uint64_t min_tokens);

// One mutation kind's pairs of original and mutated units: how many, how many
// scored above the 1% false-positive threshold, at or above 0.5 and 0.7, and
// the sums of four signals.
struct MutationCounts {
  std::string_view kind;
  uint64_t n = 0, above = 0, at_half = 0, at_seven = 0;
  double combined = 0, structural = 0, name = 0, stmt_exact = 0;
};
struct MutationReport {
  std::optional<double> threshold;  // none without different-task pairs
  std::vector<MutationCounts> rows;  // in mutation order
};

// The mutation robustness report (bench --mutations), printed to `out` row by
// row as each kind is measured; the counts are returned for the HTML page.
Result<MutationReport> mutation_report(std::ostream& out, const std::filesystem::path& dataset,
                                      const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                                      uint64_t min_tokens);

// ---- dataset loading ----

// Target-file text → task id.
using TaskMap = std::unordered_map<std::string, std::string>;

// The task map of dataset/tasks; an unlistable folder, an unreadable task file
// or a task file without a usable "Target file:" line is an error. Task files
// whose id (first two bytes of the name) is not whole UTF-8 characters are
// skipped.
Result<TaskMap> read_task_map(const std::filesystem::path& dataset);

// The first two bytes of `name` when they form whole UTF-8 characters.
std::optional<std::string> two_byte_id(std::string_view name);

// The sub-folders of `folder` (links to folders count), sorted by path.
std::vector<std::filesystem::path> load_combos(const std::filesystem::path& folder);

// Every model set of the three variants, strict then loose then hard.
// `progress` counts the model folders loaded.
std::vector<ModelSet> load_model_sets(const std::filesystem::path& dataset, const TaskMap& tasks,
                                      bool file_level, bool keep_boilerplate, ProgressCount* progress = nullptr);

// ---- top-1 accuracy ----

// The total order of doubles, as comparisons for the report's sorts.
inline bool total_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

// The index of the largest value; among equal values the last one. Empty → 0.
size_t last_best(const std::vector<double>& values);

// The candidate indices ordered by value, largest first; equal values keep
// their order.
std::vector<size_t> ranked(const std::vector<double>& values);

// The unit is a query/candidate of the given language family in the reports.
bool eligible(const Unit& u, uint64_t min_tokens);
bool is_typescript(const Unit& u);

// A percentage as every table of the benchmark prints it: one decimal, so
// the right-aligned columns keep their width ("100.0", "33.3", "NaN").
std::string percent_text(double percent);

// hits × 100 / max(n, 1) as percent_text prints it.
std::string percent_of(uint64_t hits, uint64_t n);

void print_top1(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                uint64_t min_tokens);

}  // namespace velmora
