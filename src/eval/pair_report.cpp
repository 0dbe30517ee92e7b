/*
 * Turns model sets into labelled, scored unit pairs, fits logistic weights to them and prints how
 * well each score finds same-task pairs at a 1% false-positive rate. collect_samples scores every
 * eligible pair a comparison accepts within one language group and labels it by task equality. fit
 * runs class-balanced gradient descent; fit_folds splits samples by task-number parity, and
 * cross_validated scores each sample with the fold fitted on the other parity. print_pair_report
 * fits on all samples on a second thread while the folds fit, then prints per-language recall
 * tables, the fitted weights and pooled score thresholds.
 */
#include "eval/pair_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <system_error>
#include <thread>

#include "base/numfmt.h"
#include "eval/bench.h"

namespace velmora {

// Column order of the ten features; weight_array, feature_array, Sample::features and the weights
// that fit writes back all use this order.
const std::array<const char*, 10> kFeatureNames = {"structural", "loose",   "kinds",      "literals",   "api",
                                                   "name",       "callees", "stmt_exact", "stmt_shape", "stmt_lcs"};

namespace {

std::array<double, 10> weight_array(const Weights& w) {
  return {w.structural, w.loose, w.kinds, w.literals, w.api, w.name, w.callees, w.stmt_exact, w.stmt_shape,
          w.stmt_lcs};
}

std::array<double, 10> feature_array(const Scores& s) {
  return {s.structural, s.loose, s.kinds, s.literals, s.api, s.name, s.callees, s.stmt_exact, s.stmt_shape,
          s.stmt_lcs};
}

// Weighted features summed in feature order, starting from the first.
double dot(const std::array<double, 10>& w, const double* f) {
  double z = 0;
  for (size_t i = 0; i < 10; ++i) z += w[i] * f[i];
  return z;
}

// For a very negative z, exp overflows to infinity and the result is 0, not NaN.
double sigmoid(double z) { return 1.0 / (std::exp(-z) + 1.0); }

}  // namespace

// Accepts an optional '+' and then decimal digits only, parsed whole: "+12" gives 12, while "",
// "-3", "12a" and values past uint32_t give 0, which counts as even in fit_folds.
uint32_t task_number(std::string_view id) {
  if (!id.empty() && id[0] == '+') id.remove_prefix(1);
  uint32_t v = 0;
  if (id.empty() || id[0] < '0' || id[0] > '9') return 0;
  auto r = std::from_chars(id.data(), id.data() + id.size(), v, 10);
  if (r.ec != std::errc() || r.ptr != id.data() + id.size()) return 0;
  return v;
}

std::vector<Sample> collect_samples(const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                                    uint64_t min_tokens) {
  std::vector<Sample> out;
  // Each comparison sees every ordered pair of sets it accepts, a set paired with itself included.
  // Every eligible query unit is scored against every eligible unit of the same language group, so
  // the sample count grows with the product of the item counts.
  for (size_t c = 0; c < comps.size(); ++c)
    for (const ModelSet& a : sets)
      for (const ModelSet& b : sets) {
        if (!comps[c].accepts(a.key, b.key)) continue;
        for (const Item& q : a.items) {
          if (!eligible(q.unit, min_tokens)) continue;
          bool ts = is_typescript(q.unit);
          uint32_t number = task_number(q.task);
          for (const Item& p : b.items) {
            if (!eligible(p.unit, min_tokens) || is_typescript(p.unit) != ts) continue;
            // The label is exact equality of the task strings; task_number comes from the query
            // side only.
            out.push_back(Sample{static_cast<uint8_t>(c), ts, feature_array(score(q.unit, p.unit)), number,
                                 q.task == p.task});
          }
        }
      }
  return out;
}

double tpr_at_fpr(std::vector<std::pair<double, bool>> scored) {
  std::vector<double> neg, pos;
  for (auto& [s, positive] : scored) (positive ? pos : neg).push_back(s);
  // NaN when either class is empty, so no rate is reported for such a row.
  if (neg.empty() || pos.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(neg.begin(), neg.end(), total_less);
  size_t k = std::min(static_cast<size_t>(std::ceil(0.99 * static_cast<double>(neg.size()))), neg.size());
  // The threshold is the ceil(0.99 n)-th smallest negative: with 200 negatives it is the 198th.
  // Only positives strictly above it count, so 40 of 50 above gives 0.8.
  double threshold = neg[k - 1];
  size_t hits = 0;
  for (double s : pos)
    if (s > threshold) ++hits;
  return static_cast<double>(hits) / static_cast<double>(pos.size());
}

Weights fit(const std::vector<const Sample*>& samples) {
  // The passes stream through the features many times: hold them as one
  // packed array of rows (and the labels beside them), read front to back.
  const size_t n = samples.size();
  std::vector<std::array<double, 10>> rows(n);
  std::vector<uint8_t> positive(n);
  size_t positives = 0;
  for (size_t k = 0; k < n; ++k) {
    rows[k] = samples[k]->features;
    positive[k] = samples[k]->same_task;
    positives += samples[k]->same_task;
  }
  double N = static_cast<double>(n);
  double P = static_cast<double>(positives), Q = static_cast<double>(n - positives);
  // With samples present, a missing class counts as one so that the class weights stay finite.
  if (n > 0) {
    P = std::max(P, 1.0);
    Q = std::max(Q, 1.0);
  }
  // Each class carries half the total weight: with N = 1000 and 100 positives, c_pos = 5 and c_neg
  // = 1000/1800, about 0.56.
  const double c_pos = N / (2.0 * P), c_neg = N / (2.0 * Q);
  std::array<double, 10> w{};
  double b = 0;
  // Each pass works through the samples in blocks: first every z of the
  // block, then every exp, then the gradient sums. Every value is computed
  // exactly as one sample at a time would compute it and the sums still add
  // in sample order; the blocks only keep the weights and sums in registers
  // instead of spilling them around each exp call.
  constexpr size_t kBlock = 64;
  std::array<double, kBlock> e{};
  // 2500 full-batch passes with step size 1 on the class-weighted log-loss; per sample, the
  // gradient factor is the class weight times (p − label).
  for (int pass = 0; pass < 2500; ++pass) {
    std::array<double, 10> gw{};
    double gb = 0;
    for (size_t start = 0; start < n; start += kBlock) {
      const size_t m = std::min(kBlock, n - start);
      const std::array<double, 10>* block = rows.data() + start;
      const uint8_t* label = positive.data() + start;
      for (size_t k = 0; k < m; ++k) e[k] = -(dot(w, block[k].data()) + b);
      // e holds −z and then exp(−z), so p below equals sigmoid(z).
      for (size_t k = 0; k < m; ++k) e[k] = std::exp(e[k]);
      for (size_t k = 0; k < m; ++k) {
        const double* f = block[k].data();
        double p = 1.0 / (e[k] + 1.0);
        double g = label[k] ? c_pos * (p - 1.0) : c_neg * (p - 0.0);
        gb += g;
        for (size_t i = 0; i < 10; ++i) gw[i] += g * f[i];
      }
    }
    // The 0.001 × w term shrinks the feature weights on each pass; the bias has no such term.
    for (size_t i = 0; i < 10; ++i) w[i] = w[i] - (0.001 * w[i] + gw[i] / N);
    b = b - gb / N;
  }
  Weights out;
  out.structural = w[0], out.loose = w[1], out.kinds = w[2], out.literals = w[3], out.api = w[4];
  out.name = w[5], out.callees = w[6], out.stmt_exact = w[7], out.stmt_shape = w[8], out.stmt_lcs = w[9];
  out.bias = b;
  // embed_floor is set to 0.5 whatever the samples.
  out.embed_floor = 0.5;
  return out;
}

double logistic(const Weights& w, const Sample& s) {
  return sigmoid(dot(weight_array(w), s.features.data()) + w.bias);
}

// Raw weighted sum with the default weights, with no bias and no sigmoid; the array is built once,
// on the first call.
double baseline(const Sample& s) {
  static const std::array<double, 10> w = weight_array(default_weights());
  return dot(w, s.features.data());
}

Folds fit_folds(const std::vector<Sample>& samples) {
  std::vector<const Sample*> even, odd;
  // Samples split by the parity of their task number; unparsable tasks (0) fall in the even set.
  for (const Sample& s : samples) (s.task_number % 2 == 0 ? even : odd).push_back(&s);
  return Folds{fit(even), fit(odd)};
}

double cross_validated(const Folds& folds, const Sample& s) {
  // An even-numbered sample is scored with the weights fitted on odd-numbered samples and the
  // reverse, so no weights fitted on its own task number score it.
  return logistic(s.task_number % 2 == 0 ? folds.odd : folds.even, s);
}

namespace {

std::string rate(double tpr) { return percent_text(100.0 * tpr); }

template <class F>
double tpr_of(const std::vector<const Sample*>& row, F scorer) {
  // Pairs each sample's score with its label and hands them to tpr_at_fpr.
  std::vector<std::pair<double, bool>> scored;
  scored.reserve(row.size());
  for (const Sample* s : row) scored.emplace_back(scorer(*s), s->same_task);
  return tpr_at_fpr(std::move(scored));
}

void print_recall_table(std::ostream& out, const std::vector<Sample>& samples,
                        const std::vector<Comparison>& comps, const Folds& folds, bool ts) {
  out << "\n== " << (ts ? "typescript" : "python")
      << ": recall of same-task pairs at 1% false-positive rate (different-task pairs) ==\n";
  out << std::string(30, ' ') << pad_left("baseline", 9) << pad_left("fit(cv)", 9);
  for (const char* name : kFeatureNames) out << pad_left(name, 11);
  out << "\n";
  for (size_t c = 0; c < comps.size(); ++c) {
    // One row per comparison, built from the samples of that comparison and language group. The
    // columns are the default-weight baseline, the cross-validated fit and each feature used alone
    // as a score.
    std::vector<const Sample*> row;
    for (const Sample& s : samples)
      if (s.comparison == c && s.is_typescript == ts) row.push_back(&s);
    out << pad_right(comps[c].label, 30) << pad_left(rate(tpr_of(row, baseline)), 8) << "%"
        << pad_left(rate(tpr_of(row, [&](const Sample& s) { return cross_validated(folds, s); })), 8) << "%";
    for (size_t i = 0; i < 10; ++i)
      out << pad_left(rate(tpr_of(row, [i](const Sample& s) { return s.features[i]; })), 10) << "%";
    out << "\n";
  }
}

}  // namespace

Folds print_pair_report(std::ostream& out, const std::vector<Sample>& samples, const std::vector<Comparison>& comps) {
  // The fit on all samples does not depend on the folds: it runs on a second
  // thread meanwhile. Each fit walks its own samples in order, so the weights
  // are bit for bit those of running them one after the other.
  std::vector<const Sample*> all;
  all.reserve(samples.size());
  for (const Sample& s : samples) all.push_back(&s);
  Weights w;
  std::thread all_fit;
  try {
    // The thread writes w by reference and reads `all`, and the join below comes before any read
    // of w; meanwhile fit_folds only reads samples.
    all_fit = std::thread([&] { w = fit(all); });
  } catch (const std::system_error&) {
    w = fit(all);  // no thread to be had: fit here, same result
  }
  Folds folds = fit_folds(samples);
  if (all_fit.joinable()) all_fit.join();
  for (bool ts : {false, true}) print_recall_table(out, samples, comps, folds, ts);

  out << "\nfitted on all data: bias=" << fixed(w.bias, 2) << "\n";
  auto wa = weight_array(w);
  for (size_t i = 0; i < 10; ++i) out << "  " << pad_right(kFeatureNames[i], 11) << pad_left(fixed(wa[i], 2), 8) << "\n";

  std::vector<double> neg;
  for (const Sample& s : samples)
    if (!s.same_task) neg.push_back(logistic(w, s));
  std::sort(neg.begin(), neg.end(), total_less);
  if (neg.size() < 2) {
    // floor(q × n) − 1 has no valid position below two negatives.
    out << "  score thresholds at pooled FPR: too few different-task pairs (" << neg.size() << ")\n";
    return folds;
  }
  for (double q : {0.99, 0.995, 0.999}) {
    // With 1000 negatives and q = 0.99 this is index 989, the 990th smallest probability.
    size_t i = static_cast<size_t>(std::floor(q * static_cast<double>(neg.size()))) - 1;
    out << "  score threshold at " << fixed((1.0 - q) * 100.0, 1) << "% pooled FPR: " << fixed(neg[i], 3) << "\n";
  }
  return folds;
}

void print_pair_report(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                       uint64_t min_tokens) {
  // Collects the samples itself and drops the returned folds.
  print_pair_report(out, collect_samples(sets, comps, min_tokens), comps);
}

}  // namespace velmora
