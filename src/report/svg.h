// Small inline SVG charts for the HTML reports, written as text: horizontal
// bars (the duplication map, mutation recall), a histogram of two or more
// series over [0, 1], and line curves (recall against false-positive rate).
// Every label is escaped (report/html_text.h); colours come from CSS classes
// s0, s1, ... so the page's style decides them. Numbers outside a chart's
// range are clamped to it; NaN values draw nothing.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct Bar {
  std::string label;
  double value = 0;
  std::string value_text;  // shown at the bar's end
};

struct BarChart {
  std::string title;           // the chart's accessible name
  double max_value = 0;        // 0: the largest value
  std::string item_class;      // when set, each bar is a focusable <g> of this
                               // class carrying data-index="i"
};
std::string svg_bars(const BarChart& chart, const std::vector<Bar>& bars);

// Per series, one value per bin; bins split [0, 1] evenly.
struct Series {
  std::string name;
  std::vector<double> values;
};
std::string svg_histogram(const std::string& title, const std::string& x_label, const std::string& y_label,
                          const std::vector<Series>& series);

// Curves through (x, y) points, y in [0, 1]; x in [x_min, 1], on a log scale
// when `log_x` (x_min > 0 then). `marker_x` draws a dashed vertical line.
struct Curve {
  std::string name;
  std::vector<std::pair<double, double>> points;
};
struct CurveChart {
  std::string title;
  std::string x_label;
  std::string y_label;
  double x_min = 0;
  bool log_x = false;
  double marker_x = -1;  // below x_min: none
};
std::string svg_curves(const CurveChart& chart, const std::vector<Curve>& curves);

}  // namespace velmora
