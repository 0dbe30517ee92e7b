// The pair report: recall at 1% false positives, the logistic fit, the folds.
#include "eval/pair_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace velmora;

namespace {

std::vector<std::pair<double, bool>> negatives(size_t n) {
  std::vector<std::pair<double, bool>> out;
  for (size_t i = n; i-- > 0;) out.emplace_back(static_cast<double>(i) / 100.0, false);  // shuffled order
  return out;
}

Sample sample(double structural, double literals, bool positive, uint32_t task) {
  Sample s;
  s.features[0] = structural;
  s.features[3] = literals;
  s.features[6] = 0.5;
  s.same_task = positive;
  s.task_number = task;
  return s;
}

std::vector<const Sample*> refs(const std::vector<Sample>& v) {
  std::vector<const Sample*> out;
  for (const Sample& s : v) out.push_back(&s);
  return out;
}

}  // namespace

TEST(PairReport, TprAtFprWith100Negatives) {
  // Threshold = 99th smallest of 0.00..0.99 = 0.98; a positive equal to it does not count.
  auto scored = negatives(100);
  for (double p : {0.98, 0.985, 0.995, 0.5}) scored.emplace_back(p, true);
  EXPECT_EQ(tpr_at_fpr(scored), 0.5);
}

TEST(PairReport, TprAtFprWith50Negatives) {
  // ceil(49.5) = 50: only positives above the largest negative (0.49) count.
  auto scored = negatives(50);
  for (double p : {0.49, 0.48, 0.5}) scored.emplace_back(p, true);
  EXPECT_EQ(tpr_at_fpr(scored), 1.0 / 3.0);
}

TEST(PairReport, TprAtFprEmptyClassesAndNaN) {
  EXPECT_TRUE(std::isnan(tpr_at_fpr({})));
  EXPECT_TRUE(std::isnan(tpr_at_fpr({{0.3, true}})));
  EXPECT_TRUE(std::isnan(tpr_at_fpr({{0.3, false}})));
  // A NaN positive never passes; a NaN threshold passes nothing.
  EXPECT_EQ(tpr_at_fpr({{0.1, false}, {NAN, true}, {0.9, true}}), 0.5);
  EXPECT_EQ(tpr_at_fpr({{NAN, false}, {0.9, true}}), 0.0);
}

TEST(PairReport, FitSeparableSetIsReproducible) {
  std::vector<Sample> toy;
  for (int i = 0; i < 12; ++i) {
    toy.push_back(sample(0.7 + 0.02 * i, 0.1, true, 1));
    toy.push_back(sample(0.05 * (i % 5), 0.6 + 0.03 * (i % 4), false, 2));
    toy.push_back(sample(0.1, 0.9, false, 3));
  }
  Weights a = fit(refs(toy));
  Weights b = fit(refs(toy));
  EXPECT_GT(a.structural, 1.0);
  EXPECT_LT(a.literals, -1.0);
  EXPECT_EQ(a.loose, 0.0);  // a feature that is always 0 keeps weight 0
  EXPECT_EQ(a.embed_floor, 0.5);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // The fitted model separates its training set.
  for (const Sample& s : toy) EXPECT_EQ(logistic(a, s) > 0.5, s.same_task);
}

// The gradient descent written sample by sample, exactly as the algorithm
// reads; `fit` must agree with it bit for bit whatever its loop layout.
Weights naive_fit(const std::vector<Sample>& samples) {
  double N = static_cast<double>(samples.size()), P = 0, Q = 0;
  for (const Sample& s : samples) (s.same_task ? P : Q) += 1;
  P = std::max(P, 1.0), Q = std::max(Q, 1.0);
  double w[10] = {}, b = 0;
  for (int pass = 0; pass < 2500; ++pass) {
    double gw[10] = {}, gb = 0;
    for (const Sample& s : samples) {
      double z = 0;
      for (int i = 0; i < 10; ++i) z += w[i] * s.features[i];
      z += b;
      double p = 1 / (std::exp(-z) + 1);
      double y = s.same_task ? 1 : 0;
      double g = (s.same_task ? N / (2 * P) : N / (2 * Q)) * (p - y);
      gb += g;
      for (int i = 0; i < 10; ++i) gw[i] += g * s.features[i];
    }
    for (int i = 0; i < 10; ++i) w[i] = w[i] - (0.001 * w[i] + gw[i] / N);
    b = b - gb / N;
  }
  return Weights{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], b, 0.5};
}

TEST(PairReport, FitMatchesSampleBySampleDescent) {
  // 203 samples: several blocks of the pass plus a ragged tail; zeros,
  // repeated values and both labels.
  std::vector<Sample> samples;
  for (uint32_t k = 0; k < 203; ++k) {
    Sample s;
    for (size_t i = 0; i < 10; ++i) s.features[i] = ((k * 7 + i * 13) % 11) == 0 ? 0.0 : ((k * 31 + i * 17) % 97) / 97.0;
    s.same_task = k % 5 == 0 || s.features[0] > 0.9;
    samples.push_back(s);
  }
  Weights got = fit(refs(samples));
  Weights want = naive_fit(samples);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got.structural << " " << want.structural;
}

TEST(PairReport, FitWithoutSamplesIsNaN) {
  Weights w = fit({});
  EXPECT_TRUE(std::isnan(w.structural));
  EXPECT_TRUE(std::isnan(w.stmt_lcs));
  EXPECT_TRUE(std::isnan(w.bias));
}

TEST(PairReport, TaskNumbersAndFolds) {
  struct Case {
    const char* id;
    uint32_t n;
  } cases[] = {{"03", 3}, {"04", 4}, {"+7", 7}, {"x1", 0}, {"-1", 0}, {"", 0}, {"+", 0}, {"4294967296", 0}};
  for (const auto& c : cases) EXPECT_EQ(task_number(c.id), c.n) << c.id;

  // Each sample is scored by the fold trained on the other parity.
  Folds folds;
  folds.even.bias = 50;   // → 1
  folds.odd.bias = -50;   // → ~0
  EXPECT_LT(cross_validated(folds, sample(0, 0, true, 4)), 1e-9);
  EXPECT_EQ(cross_validated(folds, sample(0, 0, true, 3)), 1.0);

  // Fitting the folds: the even fold sees only task 4, the odd fold only task 3.
  std::vector<Sample> samples = {sample(0.9, 0, true, 4), sample(0.1, 0, false, 4), sample(0.2, 0, true, 3),
                                 sample(0.8, 0, false, 3)};
  Folds fitted = fit_folds(samples);
  EXPECT_GT(fitted.even.structural, 0);
  EXPECT_LT(fitted.odd.structural, 0);
}

TEST(PairReport, NoPairsPrintsNaNAndTooFewNegatives) {
  std::ostringstream out;
  print_pair_report(out, std::vector<Sample>{}, comparisons());
  const std::string text = out.str();
  const std::string header =
      "                               baseline  fit(cv) structural      loose      kinds   literals        api"
      "       name    callees stmt_exact stmt_shape   stmt_lcs\n";
  const std::string nan_row = "     NaN%     NaN%       NaN%       NaN%       NaN%       NaN%       NaN%"
                              "       NaN%       NaN%       NaN%       NaN%       NaN%\n";
  std::string expected;
  for (const char* lang : {"python", "typescript"}) {
    expected += std::string("\n== ") + lang +
                ": recall of same-task pairs at 1% false-positive rate (different-task pairs) ==\n" + header;
    for (const Comparison& c : comparisons()) expected += c.label + std::string(30 - c.label.size(), ' ') + nan_row;
  }
  expected += "\nfitted on all data: bias=NaN\n";
  for (const char* name : kFeatureNames) expected += "  " + std::string(name) + std::string(11 - std::strlen(name), ' ') + "     NaN\n";
  expected += "  score thresholds at pooled FPR: too few different-task pairs (0)\n";
  EXPECT_EQ(text, expected);
}

TEST(PairReport, PooledThresholdsAndRows) {
  // Two negatives: floor(q × 2) − 1 = 0 for all three rates.
  std::vector<Sample> samples = {sample(0.9, 0, true, 1), sample(0.2, 0, false, 2), sample(0.1, 0, false, 2),
                                 sample(0.8, 0, true, 2)};
  std::ostringstream out;
  print_pair_report(out, samples, comparisons());
  const std::string text = out.str();
  // Every sample is comparison 0, python: baseline 0.6 × structural passes both positives.
  EXPECT_NE(text.find("\nstrict~strict (cross-model)      100.0%"), std::string::npos) << text;
  EXPECT_NE(text.find("\nloose~loose  (cross-model)         NaN%"), std::string::npos) << text;
  std::vector<const Sample*> all = refs(samples);
  Weights w = fit(all);
  double low = std::min(logistic(w, samples[1]), logistic(w, samples[2]));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", low);
  EXPECT_NE(text.find(std::string("  score threshold at 1.0% pooled FPR: ") + buf + "\n"
                      "  score threshold at 0.5% pooled FPR: " + buf + "\n"
                      "  score threshold at 0.1% pooled FPR: " + buf + "\n"),
            std::string::npos)
      << text;
}
