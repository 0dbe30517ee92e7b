// The HTML page of `bench --html FILE`: the text report as printed, plus
// inline SVG pictures per language (report/svg.h) — the histograms of the
// baseline score of same-task and different-task pairs, and recall against
// false-positive rate for the baseline blend and the cross-validated fit —
// and, with --mutations, the recall per mutation kind as bars.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/args.h"
#include "eval/bench.h"
#include "eval/pair_report.h"

namespace velmora {

// The share of each class's scores per bin over [0, 1] (1 in the last bin,
// values outside clamped, NaN left out); all zero for an empty list.
std::vector<double> score_shares(const std::vector<double>& scores, size_t bins);

// Recall of positives against the false-positive rate as the threshold falls
// from the highest score: one point per distinct score (a pair counts at a
// threshold when its score is at or above it; NaN never counts), thinned to
// what a chart can show, from (0, 0) to (1, 1). Empty when a class is empty.
std::vector<std::pair<double, double>> recall_curve(std::vector<std::pair<double, bool>> scored);

std::string bench_html(const BenchArgs& args, const std::string& report_text, const std::vector<Sample>& samples,
                       const Folds& folds, const std::optional<MutationReport>& mutations);

}  // namespace velmora
