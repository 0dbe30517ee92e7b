/*
 * Measures score thresholds against unrelated code. Every eligible benchmark unit is searched in
 * parallel against a corpus loaded from the negatives path, keeping only its single best match,
 * and the results are merged in query order into an AlarmMap, which keeps one entry per (set key,
 * file, start line). The twelve highest alarms are printed for inspection. Then, for Python and
 * then TypeScript, one recall row per comparison (best same-task score between paired model sets)
 * is printed, followed by that language's false-alarm row, all over the same kSweepThresholds
 * columns.
 */
#include "eval/sweep.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "match/corpus.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "match/scoring.h"

namespace velmora {

void AlarmMap::put(Entry e) {
  std::string key = e.set_key;
  key += '\0';
  key += e.file;
  key += '\0';
  key += std::to_string(e.start_line);
  // emplace leaves an existing mapping untouched. A fresh key maps to the index the entry is about
  // to take, and a repeated key overwrites the entry at its original index.
  auto [it, fresh] = position.emplace(std::move(key), entries.size());
  if (fresh) entries.push_back(std::move(e));
  else entries[it->second] = std::move(e);
}

namespace {

// "{:<34}" label, then "{:>6}%" with count × 100 / max(n, 1) per threshold.
std::string threshold_row(const std::string& label, const std::array<uint64_t, 6>& counts, uint64_t n) {
  std::string row = pad_right(label, 34);
  for (uint64_t c : counts) row += pad_left(percent_of(c, n), 6) + "%";
  return row;
}

// The thresholds rise from left to right, so a score counts in every column up to the highest
// threshold it reaches. For example, 0.57 counts under 0.45, 0.5 and 0.55 only.
void count_thresholds(double score, std::array<uint64_t, 6>& counts) {
  for (size_t t = 0; t < kSweepThresholds.size(); ++t)
    if (score >= kSweepThresholds[t]) ++counts[t];
}

// top_k 1 keeps only the best negative match per query. Threshold 0 leaves the cut to the sweep's
// columns. Unlike the recall side, boilerplate units are skipped here.
MatchParams negatives_params(uint64_t min_tokens) {
  MatchParams p;
  p.weights = default_weights();
  p.threshold = 0;
  p.min_tokens = min_tokens;
  p.top_k = 1;
  p.min_name = 0;
  p.min_lines = 0;
  p.skip_tests = false;
  p.skip_boilerplate = true;
  return p;
}

}  // namespace

// Every entry of the language counts in the denominator w, including a query with no match. Such a
// query keeps score 0 and so adds to no column.
std::string false_alarm_row(const AlarmMap& alarms, std::string_view lang) {
  std::array<uint64_t, 6> counts{};
  uint64_t w = 0;
  for (const AlarmMap::Entry& e : alarms.entries) {
    if (e.lang != lang) continue;
    ++w;
    count_thresholds(e.score, counts);
  }
  return threshold_row(std::string(lang) + " FALSE-ALARM rate (queries)", counts, w) + "  (n=" +
         std::to_string(w) + ")";
}

// Each ordered pair of sets that cmp accepts contributes each eligible query of the requested
// language once, with its best combined score over the other set's eligible items of the same
// task. A pair (a, a) is included if cmp accepts it.
std::string recall_row(const std::vector<ModelSet>& sets, const Comparison& cmp, bool ts, uint64_t min_tokens) {
  std::array<uint64_t, 6> counts{};
  uint64_t n = 0;
  for (const ModelSet& a : sets)
    for (const ModelSet& b : sets) {
      if (!cmp.accepts(a.key, b.key)) continue;
      for (const Item& q : a.items) {
        if (is_typescript(q.unit) != ts || !eligible(q.unit, min_tokens)) continue;
        bool any = false;
        // If every candidate's score is NaN, best stays at minus infinity. The query still counts
        // in n but under no threshold.
        double best = -std::numeric_limits<double>::infinity();
        // The candidate's language is deliberately not tested: same task is enough.
        for (const Item& p : b.items) {
          if (p.task != q.task || !eligible(p.unit, min_tokens)) continue;
          any = true;
          double s = score(q.unit, p.unit).combined;
          if (!std::isnan(s)) best = std::max(best, s);
        }
        // A query with no eligible same-task candidate is left out of the denominator rather than
        // counted as a miss.
        if (!any) continue;
        ++n;
        count_thresholds(best, counts);
      }
    }
  return threshold_row(std::string(ts ? "typescript" : "python") + " " + cmp.label, counts, n);
}

void sweep(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
           const std::string& negatives, uint64_t min_tokens) {
  Corpus corpus = make_corpus(load_units(negatives));
  out << "\n== threshold sweep vs. negatives corpus " << negatives << " (" << corpus.units.size()
      << " units) ==\n";

  // The query holds pointers into sets, which must stay alive and unchanged until the parallel
  // search is done.
  struct Query {
    const std::string* key;
    const Unit* unit;
  };
  std::vector<Query> queries;
  for (const ModelSet& s : sets)
    for (const Item& it : s.items)
      if (eligible(it.unit, min_tokens)) queries.push_back(Query{&s.key, &it.unit});

  const MatchParams params = negatives_params(min_tokens);
  // Each parallel task writes only its own preallocated slot, so no locking is needed. The merge
  // that follows runs sequentially in query order, which keeps the result independent of thread
  // scheduling.
  std::vector<AlarmMap::Entry> found(queries.size());
  tbb::parallel_for(size_t(0), queries.size(), [&](size_t i) {
    const Unit& q = *queries[i].unit;
    AlarmMap::Entry& e = found[i];
    e.set_key = *queries[i].key;
    e.file = q.file;
    e.start_line = q.start_line;
    e.lang = family_label(q.lang);
    auto best = best_for(corpus, q, params);
    if (!best.empty()) {
      const Unit& m = corpus.units[best.front().first];
      e.score = best.front().second.combined;
      e.description = m.file + ":" + std::to_string(m.start_line) + " " + m.name;
    }
  });
  AlarmMap alarms;
  // Queries with an equal (set key, file, start line) collapse into one entry: the later one's
  // value replaces the earlier one's, at the earlier one's position.
  for (AlarmMap::Entry& e : found) alarms.put(std::move(e));

  out << "highest-scoring negatives (inspect by hand: real duplicates or false alarms?):\n";
  std::vector<const AlarmMap::Entry*> top;
  for (const AlarmMap::Entry& e : alarms.entries) top.push_back(&e);
  // The sort is descending by score using total_less. Being stable, it keeps insertion order among
  // equal scores, so the printed top twelve is reproducible.
  std::stable_sort(top.begin(), top.end(), [](const auto* a, const auto* b) { return total_less(b->score, a->score); });
  for (size_t i = 0; i < std::min<size_t>(12, top.size()); ++i) {
    const AlarmMap::Entry& e = *top[i];
    out << "  " << fixed(e.score, 2) << "  " << e.set_key << " " << e.file << ":" << e.start_line << "  ~  "
        << e.description << "\n";
  }

  out << "\n" << pad_right("recall of true pairs @ threshold", 34);
  // Each header cell is 7 wide, matching a row cell's 6 characters plus "%".
  for (double t : kSweepThresholds) out << pad_left(fixed(t, 2), 7);
  out << "\n";
  for (bool ts : {false, true}) {
    for (const Comparison& cmp : comps) out << recall_row(sets, cmp, ts, min_tokens) << "\n";
    out << false_alarm_row(alarms, ts ? "typescript" : "python") << "\n";
  }
}

}  // namespace velmora
