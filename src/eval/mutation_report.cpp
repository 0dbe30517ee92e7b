// The mutation robustness report of `bench --mutations`: every implementation
// file of the dataset is mutated with each kind, its units are paired by
// position with the units of the mutated copy, and each pair is scored.
#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include <fmt/format.h>

#include "eval/bench.h"
#include "extract/extract.h"
#include "base/lang.h"
#include "eval/mutate.h"
#include "base/numfmt.h"
#include "match/scoring.h"
#include "base/text.h"
#include "discover/walk.h"

namespace velmora {

namespace {

// One implementation file, read whole, with the units of its unmutated text.
struct SourceFile {
  Lang lang;
  std::string path;
  std::string content;
  std::vector<Unit> units;
};


// The 99th-percentile baseline score of the different-task samples, or
// nothing when there are none.
std::optional<double> fpr_threshold(const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                                    uint64_t min_tokens) {
  // The signal weights of `score`, in feature order; no bias.
  const Weights w = default_weights();
  const std::array<double, 10> kBaseline = {w.structural, w.loose,      w.kinds,      w.literals,   w.api,
                                            w.name,       w.callees,    w.stmt_exact, w.stmt_shape, w.stmt_lcs};
  std::vector<double> scores;
  for (const Sample& s : collect_samples(sets, comps, min_tokens)) {
    if (s.same_task) continue;
    double v = 0;
    for (size_t i = 0; i < kBaseline.size(); ++i) v += kBaseline[i] * s.features[i];
    scores.push_back(v);
  }
  if (scores.empty()) return std::nullopt;
  std::sort(scores.begin(), scores.end(), total_less);
  size_t n = scores.size();
  size_t at = std::min(static_cast<size_t>(std::floor(0.99 * static_cast<double>(n))), n - 1);
  return scores[at];
}

// Every source file below the three variant folders, in walk order.
Result<std::vector<SourceFile>> read_sources(const std::filesystem::path& dataset) {
  std::vector<SourceFile> files;
  for (const char* variant : {"impls", "impls-loose", "impls-hard"}) {
    for (const std::filesystem::path& p : walk_plain(dataset / variant)) {
      std::optional<Lang> lang = lang_from_path(p);
      if (!lang) continue;
      Result<std::string> text = read_file_utf8(p);
      if (!text.is_ok()) {
        const Error& e = text.error;
        return Result<std::vector<SourceFile>>::fail(Error{e.causes.empty() ? e.message : e.causes.back(), {}});
      }
      std::string path = path_text(p);
      std::vector<Unit> units = extract_units(path, *lang, *text.value);
      files.push_back({*lang, std::move(path), std::move(*text.value), std::move(units)});
    }
  }
  return Result<std::vector<SourceFile>>::ok(std::move(files));
}

MutationCounts count_kind(Mutation kind, const std::vector<SourceFile>& files, std::optional<double> threshold,
                          uint64_t min_tokens) {
  MutationCounts c;
  c.kind = mutation_label(kind);
  for (const SourceFile& f : files) {
    std::vector<Unit> mutated = extract_units(f.path, f.lang, apply(kind, f.lang, f.content));
    if (mutated.size() != f.units.size()) continue;
    for (size_t j = 0; j < mutated.size(); ++j) {
      const Unit& u = f.units[j];
      if (u.token_count < min_tokens || u.boilerplate) continue;
      Scores s = score(u, mutated[j]);
      c.n += 1;
      if (threshold && s.combined > *threshold) c.above += 1;
      if (s.combined >= 0.5) c.at_half += 1;
      if (s.combined >= 0.7) c.at_seven += 1;
      c.combined += s.combined;
      c.structural += s.structural;
      c.name += s.name;
      c.stmt_exact += s.stmt_exact;
    }
  }
  return c;
}

std::string row(std::string_view label, const MutationCounts& c) {
  double d = static_cast<double>(std::max<uint64_t>(c.n, 1));
  auto pct = [&](uint64_t hits) { return percent_of(hits, c.n); };
  return pad_right(std::string(label), 18) + pad_left(std::to_string(c.n), 6) + pad_left(pct(c.above), 9) + "%" +
         pad_left(pct(c.at_half), 8) + "%" + pad_left(pct(c.at_seven), 8) + "%" +
         pad_left(fixed(c.combined / d, 2), 10) + pad_left(fixed(c.structural / d, 2), 10) +
         pad_left(fixed(c.name / d, 2), 7) + pad_left(fixed(c.stmt_exact / d, 2), 12) + "\n";
}

}  // namespace

Result<MutationReport> mutation_report(std::ostream& out, const std::filesystem::path& dataset,
                                      const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                                      uint64_t min_tokens) {
  MutationReport report;
  std::optional<double> threshold = fpr_threshold(sets, comps, min_tokens);
  report.threshold = threshold;
  Result<std::vector<SourceFile>> files = read_sources(dataset);
  if (!files.is_ok()) return Result<MutationReport>::fail(files.error);

  std::string head;
  if (threshold) {
    head = fmt::format("\n== mutation robustness: original vs mutated copy (threshold {} = 1% FPR on "
                       "different-task pairs) ==\n",
                       fixed(*threshold, 2));
  } else {
    // A dataset with a single model has no different-task pairs to set the
    // threshold: the recall column then counts nothing.
    head = "\n== mutation robustness: original vs mutated copy (no different-task pairs: no 1% FPR "
           "threshold, recall not measured) ==\n";
  }
  head += pad_right("mutation", 18) + pad_left("n", 6) + pad_left("recall", 10) + pad_left("@0.5", 9) +
          pad_left("@0.7", 9) + pad_left("combined", 10) + pad_left("structure", 10) + pad_left("name", 7) +
          pad_left("stmt_exact", 12) + "\n";
  out << head << std::flush;

  for (Mutation kind : kAllMutations) {
    report.rows.push_back(count_kind(kind, *files.value, threshold, min_tokens));
    out << row(report.rows.back().kind, report.rows.back()) << std::flush;
  }
  return Result<MutationReport>::ok(std::move(report));
}

}  // namespace velmora
