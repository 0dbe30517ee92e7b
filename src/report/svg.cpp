/*
 * Writes small SVG charts as strings: horizontal bars, grouped histograms over [0, 1] and line
 * curves. Each chart function opens the element with open_svg, appends text elements and shapes,
 * and closes it; labels go through text_at and html_escape. The histogram and the curves share the
 * plot area constants, the percentage y axis from y_axis and the legend row. Every coordinate is
 * printed by num with one decimal, and series colours come from the classes s0, s1 and so on, by
 * series position.
 */
#include "report/svg.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numfmt.h"
#include "report/html_text.h"

namespace velmora {
namespace {

// Coordinates with one decimal: enough for a screen, stable as text.
std::string num(double v) { return fixed(v, 1); }

// NaN maps to 0 and everything else is clamped to [0, 1], so a NaN histogram value draws a bar of
// zero height.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

// The title is escaped and used twice, once as aria-label and once as <title>, so screen readers
// and hover tooltips both see it.
std::string open_svg(double width, double height, const std::string& title) {
  return fmt::format("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} {}\" width=\"{}\" "
                     "height=\"{}\" role=\"img\" aria-label=\"{}\"><title>{}</title>\n",
                     num(width), num(height), num(width), num(height), html_escape(title), html_escape(title));
}

std::string text_at(double x, double y, const std::string& text, const char* anchor, const char* cls = "lbl") {
  return fmt::format("<text class=\"{}\" x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text>", cls, num(x), num(y), anchor,
                     html_escape(text));
}

// The legend: one swatch and name per series, in a row under the plot.
std::string legend(const std::vector<std::string>& names, double x, double y) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The 12-unit swatch starts 10 units above the text baseline y, so it lines up with the label
    // beside it.
    out += fmt::format("<rect class=\"s{}\" x=\"{}\" y=\"{}\" width=\"12\" height=\"12\"/>", i, num(x), num(y - 10));
    out += text_at(x + 16, y, names[i], "start");
    // The next entry's position is a rough width estimate: 28 units plus 7 per byte of the name.
    // For example, "new" moves x on by 28 + 21 = 49.
    x += 28 + 7.0 * static_cast<double>(names[i].size());
  }
  return out + "\n";
}

// Plot area of the histogram and curve charts.
constexpr double kLeft = 48, kTop = 12, kPlotW = 380, kPlotH = 200;

// Y axis 0..1 as percentages, with grid lines.
std::string y_axis(const std::string& label) {
  std::string out;
  for (int k = 0; k <= 4; ++k) {
    // k = 0 gives y = 212, the bottom of the plot, labelled "0%". k = 4 gives y = 12, the top,
    // labelled "100%".
    double y = kTop + kPlotH - kPlotH * k / 4.0;
    out += fmt::format("<line class=\"grid\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>", num(kLeft), num(y),
                       num(kLeft + kPlotW), num(y));
    out += text_at(kLeft - 4, y + 4, std::to_string(k * 25) + "%", "end");
  }
  out += fmt::format("<text class=\"lbl\" transform=\"translate(12 {}) rotate(-90)\" text-anchor=\"middle\">{}</text>\n",
                     num(kTop + kPlotH / 2), html_escape(label));
  return out;
}

}  // namespace

std::string svg_bars(const BarChart& chart, const std::vector<Bar>& bars) {
  constexpr double kLabelW = 260, kBarW = 300, kRowH = 22, kValueW = 90;
  // A max_value that is not positive is replaced by the largest bar value above it. If no bar is
  // positive, max stays at or below 0 and every bar gets width 0.
  double max = chart.max_value;
  if (max <= 0)
    for (const Bar& b : bars)
      if (b.value > max) max = b.value;
  // At least one row of height is kept, so a chart with no bars is still 26 units tall.
  const double height = std::max(1.0, static_cast<double>(bars.size())) * kRowH + 4;
  std::string out = open_svg(kLabelW + kBarW + kValueW, height, chart.title);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    double y = 2 + static_cast<double>(i) * kRowH;
    // For example, a value of 3 with max 4 gives 300 × 0.75 = 225. Values above max are clamped to
    // the full width, and NaN gives 0.
    double w = max > 0 && !std::isnan(b.value) ? kBarW * std::clamp(b.value / max, 0.0, 1.0) : 0;
    if (!chart.item_class.empty())
      out += fmt::format("<g class=\"{}\" data-index=\"{}\" tabindex=\"0\" role=\"button\">", html_escape(chart.item_class), i);
    else
      out += "<g>";
    out += fmt::format("<title>{}: {}</title>", html_escape(b.label), html_escape(b.value_text));
    // A full-width backdrop makes the whole row the click target.
    out += fmt::format("<rect class=\"row\" x=\"0\" y=\"{}\" width=\"{}\" height=\"{}\"/>", num(y),
                       num(kLabelW + kBarW + kValueW), num(kRowH - 2));
    // A label longer than 40 bytes keeps its last 39 bytes behind an ellipsis, so the end of a
    // path stays visible.
    std::string label = b.label.size() > 40 ? "…" + b.label.substr(b.label.size() - 39) : b.label;
    out += text_at(kLabelW - 6, y + 15, label, "end");
    out += fmt::format("<rect class=\"bar s0\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>", num(kLabelW), num(y + 3),
                       num(w), num(kRowH - 8));
    // The value text follows the bar's end, so a zero-width bar puts it right next to the label
    // column.
    out += text_at(kLabelW + w + 4, y + 15, b.value_text, "start");
    out += "</g>\n";
  }
  return out + "</svg>\n";
}

std::string svg_histogram(const std::string& title, const std::string& x_label, const std::string& y_label,
                          const std::vector<Series>& series) {
  size_t bins = 0;
  for (const Series& s : series) bins = std::max(bins, s.values.size());
  std::string out = open_svg(kLeft + kPlotW + 12, kTop + kPlotH + 58, title);
  out += y_axis(y_label);
  if (bins > 0) {
    // For example, 10 bins and 2 series give bin_w = 38 and bar_w = 19. Series 1, bin 3 is then
    // drawn at x = 48 + 114 + 19 = 181.
    const double bin_w = kPlotW / static_cast<double>(bins);
    const double bar_w = bin_w / static_cast<double>(std::max<size_t>(series.size(), 1));
    for (size_t s = 0; s < series.size(); ++s)
      for (size_t b = 0; b < series[s].values.size(); ++b) {
        double h = kPlotH * clamp01(series[s].values[b]);
        double x = kLeft + bin_w * static_cast<double>(b) + bar_w * static_cast<double>(s);
        // Each bar is 0.5 narrower than its slot so neighbouring bars stay apart, but never
        // narrower than 0.5 itself. The tooltip shows the bin's range and the clamped value as a
        // percentage.
        out += fmt::format("<rect class=\"s{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"><title>{} {}–{}: {}%</title></rect>",
                           s, num(x), num(kTop + kPlotH - h), num(std::max(bar_w - 0.5, 0.5)), num(h),
                           html_escape(series[s].name), fixed(static_cast<double>(b) / bins, 2),
                           fixed(static_cast<double>(b + 1) / bins, 2), fixed(100 * clamp01(series[s].values[b]), 1));
      }
  }
  out += "\n";
  // X ticks fall at 0, 0.25, 0.5, 0.75 and 1, matching bins that split [0, 1] evenly.
  for (int k = 0; k <= 4; ++k)
    out += text_at(kLeft + kPlotW * k / 4.0, kTop + kPlotH + 14, fixed(k / 4.0, 2), "middle");
  out += text_at(kLeft + kPlotW / 2, kTop + kPlotH + 30, x_label, "middle");
  std::vector<std::string> names;
  for (const Series& s : series) names.push_back(s.name);
  return out + legend(names, kLeft, kTop + kPlotH + 50) + "</svg>\n";
}

std::string svg_curves(const CurveChart& chart, const std::vector<Curve>& curves) {
  // On a log axis, t = (log10 x − log10 x_min) / −log10 x_min, which maps x_min to 0 and 1 to 1.
  // For example, with x_min = 0.001, x = 0.01 gives (−2 + 3) / 3 ≈ 0.33, so the point lands at x ≈
  // 174.7.
  auto x_of = [&](double x) {
    double t;
    if (chart.log_x) {
      double lo = std::log10(chart.x_min);
      t = (std::log10(std::max(x, chart.x_min)) - lo) / -lo;
    } else {
      // On a linear axis with x_min = 0.5, x = 0.75 gives t = 0.5. Values below x_min are raised
      // to it first, so they sit on the left edge.
      t = (std::max(x, chart.x_min) - chart.x_min) / (1 - chart.x_min);
    }
    return kLeft + kPlotW * clamp01(t);
  };
  auto y_of = [](double y) { return kTop + kPlotH - kPlotH * clamp01(y); };
  std::string out = open_svg(kLeft + kPlotW + 12, kTop + kPlotH + 58, chart.title);
  out += y_axis(chart.y_label);
  // X ticks: the powers of ten on a log axis, quarters on a linear one.
  std::vector<double> ticks;
  if (chart.log_x)
    for (double t = 1; t >= chart.x_min * 0.999; t /= 10) ticks.insert(ticks.begin(), t);
  else
    for (int k = 0; k <= 4; ++k) ticks.push_back(chart.x_min + (1 - chart.x_min) * k / 4.0);
  for (double t : ticks) {
    out += fmt::format("<line class=\"grid\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>", num(x_of(t)), num(kTop),
                       num(x_of(t)), num(kTop + kPlotH));
    out += text_at(x_of(t), kTop + kPlotH + 14, shortest(t * 100) + "%", "middle");
  }
  // The default marker_x of −1 is below any x_min of 0 or more, so no marker line is drawn.
  if (chart.marker_x >= chart.x_min)
    out += fmt::format("<line class=\"marker\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>", num(x_of(chart.marker_x)),
                       num(kTop), num(x_of(chart.marker_x)), num(kTop + kPlotH));
  out += text_at(kLeft + kPlotW / 2, kTop + kPlotH + 30, chart.x_label, "middle") + "\n";
  std::vector<std::string> names;
  for (size_t i = 0; i < curves.size(); ++i) {
    names.push_back(curves[i].name);
    std::string d;
    for (const auto& [x, y] : curves[i].points) {
      // A point with a NaN coordinate is skipped, and the path joins the points on either side of
      // it.
      if (std::isnan(x) || std::isnan(y)) continue;
      d += (d.empty() ? "M" : " L") + num(x_of(x)) + " " + num(y_of(y));
    }
    // A curve with no drawable points gets no path but still has its legend entry, so legend
    // colours stay in step with the series indices.
    if (!d.empty()) out += fmt::format("<path class=\"line s{}\" d=\"{}\"/>\n", i, d);
  }
  return out + legend(names, kLeft, kTop + kPlotH + 50) + "</svg>\n";
}

}  // namespace velmora
