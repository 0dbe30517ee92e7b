// The pair report of bench: every eligible query unit paired with every
// eligible candidate unit of an accepted model-set pair, labelled positive
// when both solve the same task. Prints, per language and comparison, the
// recall of positives at a 1% false-positive rate for a fixed baseline blend,
// a cross-validated logistic fit and each single signal; then the weights
// fitted on all pairs and the pooled score thresholds.
#pragma once
#include <array>
#include <iosfwd>
#include <utility>
#include <vector>

#include "eval/bench.h"
#include "match/scoring.h"

namespace velmora {

// The ten feature names, in Sample::features order.
extern const std::array<const char*, 10> kFeatureNames;

// The task id read as a decimal unsigned 32-bit number ("+" allowed), else 0.
uint32_t task_number(std::string_view id);

// Recall of positives at a 1% false-positive rate: the threshold is the
// ceil(0.99 n)-th smallest negative score; positives strictly above it count.
// NaN when either class is empty.
double tpr_at_fpr(std::vector<std::pair<double, bool>> scored);

// Class-balanced logistic regression by full-batch gradient descent (2500
// passes, weight decay 0.001 not applied to the bias). Bit-reproducible: the
// samples are walked in order. No samples → every weight NaN.
Weights fit(const std::vector<const Sample*>& samples);

// The logistic value 1 / (exp(-z) + 1) of the weighted features plus bias.
double logistic(const Weights& w, const Sample& s);
// The weighted features under the default weights of `score`, no bias.
double baseline(const Sample& s);

// The two parity folds: weights fitted on even and on odd task numbers; a
// sample is scored by the fold it was not trained on.
struct Folds {
  Weights even;
  Weights odd;
};
Folds fit_folds(const std::vector<Sample>& samples);
double cross_validated(const Folds& folds, const Sample& s);

void print_pair_report(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                       uint64_t min_tokens);
// The same over already collected samples (also the empty case); returns the
// folds the cross-validated column scored with.
Folds print_pair_report(std::ostream& out, const std::vector<Sample>& samples, const std::vector<Comparison>& comps);

}  // namespace velmora
