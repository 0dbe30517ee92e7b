// The threshold sweep of bench: every benchmark unit is searched against a
// corpus of unrelated code (the negatives); the best match of each is a
// potential false alarm. Prints the highest-scoring alarms for inspection,
// then, per threshold, the recall of true pairs next to the false-alarm rate.
#pragma once
#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "eval/bench.h"

namespace velmora {

constexpr std::array<double, 6> kSweepThresholds = {0.45, 0.5, 0.55, 0.6, 0.7, 0.8};

// The best negative match of each query, keyed by (model-set key, file,
// start line). Entries keep the position of their first insertion, so equal
// scores list in a fixed order; a later put with the same key replaces the
// value in place.
struct AlarmMap {
  struct Entry {
    std::string set_key;
    std::string file;
    uint32_t start_line = 0;
    double score = 0;         // combined score of the best match, 0 without one
    std::string description;  // "file:line name" of the match, empty without one
    std::string_view lang;    // "python" or "typescript"
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, size_t> position;

  void put(Entry e);
};

// "{lang} FALSE-ALARM rate (queries)" and its six cells and count.
std::string false_alarm_row(const AlarmMap& alarms, std::string_view lang);

// The recall row of one language and comparison: the best same-task
// `combined` of each query against the paired sets, counted per threshold.
std::string recall_row(const std::vector<ModelSet>& sets, const Comparison& cmp, bool ts, uint64_t min_tokens);

void sweep(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
           const std::string& negatives, uint64_t min_tokens);

}  // namespace velmora
