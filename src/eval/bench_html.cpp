/*
 * Builds the `bench --html` page from the options, the scored samples, the cross-validation folds
 * and an optional mutation report, then wraps it with html_document. Sections follow a fixed
 * order: the options table, the figures for python then typescript, the mutation bars when
 * present, and the escaped text report. language_figures keeps the samples of one language, splits
 * their baseline scores by same_task for score_shares, and pairs each score with its class for
 * recall_curve, once for the baseline and once for the cross-validated blend. Both helpers are
 * pure and exported, so they can be used apart from the page.
 */
#include "eval/bench_html.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numfmt.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/svg.h"

namespace velmora {
namespace {

// Twenty bins of width 0.05 each over [0, 1].
constexpr size_t kBins = 20;
// Also the floor in recall_curve's thinning, so a rate of 0 sits at log10(0.001) = -3 instead of
// minus infinity.
constexpr double kMinRate = 0.001;  // the left end of the log-scaled rate axis

std::string language_figures(const std::vector<Sample>& samples, const Folds& folds, bool ts) {
  const char* lang = ts ? "typescript" : "python";
  std::vector<double> same, other;
  std::vector<std::pair<double, bool>> base_scored, fit_scored;
  // Each sample of the chosen language adds one baseline score to its class list and one entry to
  // each scored list, so both curves share the same positive and negative counts.
  for (const Sample& s : samples) {
    if (s.is_typescript != ts) continue;
    double b = baseline(s);
    (s.same_task ? same : other).push_back(b);
    base_scored.emplace_back(b, s.same_task);
    fit_scored.emplace_back(cross_validated(folds, s), s.same_task);
  }
  std::string out = fmt::format("<h2>{}</h2>\n", lang);
  // A language with no pairs gets only its heading and a hint, so no chart is drawn from empty
  // data.
  if (same.empty() && other.empty()) return out + "<p class=\"hint\">No pairs in this language.</p>\n";
  out += "<div class=\"charts\">\n<figure>\n<figcaption>Baseline score of pairs</figcaption>\n";
  out += svg_histogram(fmt::format("{}: baseline score histogram", lang), "baseline score", "share of pairs",
                       {{fmt::format("same task ({})", same.size()), score_shares(same, kBins)},
                        {fmt::format("different task ({})", other.size()), score_shares(other, kBins)}});
  out += "</figure>\n<figure>\n<figcaption>Recall of same-task pairs against false-positive rate</figcaption>\n";
  out += svg_curves(CurveChart{fmt::format("{}: recall against false-positive rate", lang),
                               "false-positive rate (different-task pairs, log scale; dashed: 1%)", "recall",
                               kMinRate, true, 0.01},
                    {{"baseline", recall_curve(std::move(base_scored))},
                     {"fitted blend (cross-validated)", recall_curve(std::move(fit_scored))}});
  return out + "</figure>\n</div>\n";
}

std::string mutation_figure(const MutationReport& report) {
  std::vector<Bar> bars;
  for (const MutationCounts& c : report.rows) {
    // A kind with n = 0 divides by 1, so its bar has share 0 and no division by zero happens.
    double n = static_cast<double>(std::max<uint64_t>(c.n, 1));
    // With a 1% false-positive threshold the bar counts pairs above it; without one it counts
    // pairs at or above 0.7, matching the caption below. Example: above = 45 of n = 60 gives share
    // 0.75.
    uint64_t hits = report.threshold ? c.above : c.at_seven;
    double share = static_cast<double>(hits) / n;
    bars.push_back({std::string(c.kind), share, fmt::format("{}% of {}", shortest(100 * share), c.n)});
  }
  std::string caption = report.threshold
                            ? fmt::format("Mutation recall: original and mutated unit score above {} (1% FPR)",
                                          fixed(*report.threshold, 2))
                            : std::string("Mutation recall: original and mutated unit score at least 0.7 "
                                          "(no different-task pairs for a 1% FPR threshold)");
  return "<h2>Mutation robustness</h2>\n<figure>\n<figcaption>" + html_escape(caption) + "</figcaption>\n" +
         svg_bars(BarChart{"mutation recall per kind", 1, ""}, bars) + "</figure>\n";
}

}  // namespace

std::vector<double> score_shares(const std::vector<double>& scores, size_t bins) {
  std::vector<double> out(bins, 0.0);
  // Returns before `bins - 1` is computed, which would wrap around for zero bins.
  if (bins == 0) return out;
  size_t counted = 0;
  for (double v : scores) {
    if (std::isnan(v)) continue;
    double t = std::clamp(v, 0.0, 1.0);
    // Example with 20 bins: 0.97 gives 19.4, so bin 19; 1.0 gives 20, which is pulled back to 19;
    // a negative score is clamped to 0 and lands in bin 0.
    size_t b = std::min(static_cast<size_t>(t * static_cast<double>(bins)), bins - 1);
    out[b] += 1;
    ++counted;
  }
  // Dividing by the non-NaN count makes the shares sum to 1; an empty or all-NaN list stays all
  // zero.
  if (counted > 0)
    for (double& x : out) x /= static_cast<double>(counted);
  return out;
}

std::vector<std::pair<double, double>> recall_curve(std::vector<std::pair<double, bool>> scored) {
  size_t positives = 0, negatives = 0;
  // Classes are counted before NaN pairs are dropped, so a NaN pair stays in the denominator and
  // can never raise recall or rate.
  for (const auto& [v, pos] : scored) (pos ? positives : negatives) += 1;
  if (positives == 0 || negatives == 0) return {};
  std::erase_if(scored, [](const auto& p) { return std::isnan(p.first); });
  // Sorted by falling score, so walking forward lowers the threshold one score at a time.
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return total_less(b.first, a.first); });
  std::vector<std::pair<double, double>> points = {{0.0, 0.0}};
  size_t tp = 0, fp = 0;
  auto far_enough = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
    // Thinning in chart terms: a step on the log-scaled rate axis or in recall.
    double la = std::log10(std::max(a.first, kMinRate)), lb = std::log10(std::max(b.first, kMinRate));
    // Example: rates 0 and 0.0005 both clamp to -3 on the log axis, so only a recall step above
    // 0.002 keeps the second point.
    return std::abs(la - lb) > 0.01 || std::abs(a.second - b.second) > 0.002;
  };
  for (size_t i = 0; i < scored.size(); ++i) {
    (scored[i].second ? tp : fp) += 1;
    // All pairs of one score pass a threshold together.
    if (i + 1 < scored.size() && scored[i + 1].first == scored[i].first) continue;
    std::pair<double, double> p{static_cast<double>(fp) / static_cast<double>(negatives),
                                static_cast<double>(tp) / static_cast<double>(positives)};
    // The new point is compared with the last kept one, so many small steps add up until one is
    // big enough.
    if (far_enough(points.back(), p)) points.push_back(p);
  }
  // Thinning can drop the last point and NaN pairs keep it below (1, 1), so the end is appended
  // when it is not already there.
  if (points.back() != std::make_pair(1.0, 1.0)) points.emplace_back(1.0, 1.0);
  return points;
}

std::string bench_html(const BenchArgs& args, const std::string& report_text, const std::vector<Sample>& samples,
                       const Folds& folds, const std::optional<MutationReport>& mutations) {
  std::string body = "<header><h1>velmora bench</h1><p class=\"sub\">detector evaluation</p></header>\n<main>\n";
  body += "<section class=\"summary\">\n<table class=\"options\"><caption>Options used</caption>\n";
  auto option = [&](const std::string& name, const std::string& value) {
    body += fmt::format("<tr><th scope=\"row\">{}</th><td>{}</td></tr>\n", html_escape(name), html_escape(value));
  };
  option("dataset", args.dataset);
  option("level", args.file_level ? "whole files" : "functions/classes");
  option("min-tokens", std::to_string(args.min_tokens));
  option("keep-boilerplate", args.keep_boilerplate ? "yes" : "no");
  option("mutations", args.mutations ? "yes" : "no");
  option("negatives", args.negatives.value_or("none"));
  option("pairs scored", std::to_string(samples.size()));
  body += "</table>\n</section>\n<section class=\"figures\">\n";
  for (bool ts : {false, true}) body += language_figures(samples, folds, ts);
  if (mutations) body += mutation_figure(*mutations);
  // The report text is escaped, so characters such as < and & in it show literally inside the pre
  // block.
  body += "</section>\n<section>\n<h2>Report</h2>\n<pre class=\"report\">" + html_escape(report_text) +
          "</pre>\n</section>\n</main>\n";
  return html_document("velmora bench", kPageStyle, body, "");
}

}  // namespace velmora
