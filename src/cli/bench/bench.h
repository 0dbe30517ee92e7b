// The evaluation harness shared records: labelled units of the benchmark
// dataset grouped by (variant, model), and the six ways of pairing them.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "engine/unit.h"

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

// The mutation robustness report (bench --mutations); prints to stdout.
std::optional<Error> mutation_report(const std::filesystem::path& dataset, const std::vector<ModelSet>& sets,
                                     const std::vector<Comparison>& comps, uint64_t min_tokens);

}  // namespace velmora
