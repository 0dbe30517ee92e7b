/*
 * Renders the HTML report page. html_page reorders groups by duplicated lines and totals
 * duplicated lines per folder. It then joins a summary, a folder bar chart, and one collapsible
 * section per group. Last comes a JSON island holding the folder names and, for each group, the
 * indices of its members' folders. Every line count merges member line ranges per file, so
 * overlapping members count a line once. In each group's closest pair, changed lines are marked
 * from diff_lines over lines with trailing white space trimmed.
 */
#include "report/html_page.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "base/numfmt.h"
#include "base/text.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/line_diff.h"
#include "report/svg.h"

namespace velmora {
namespace {

using Ranges = std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>>;

// Start is raised to at least 1, and end to at least start. A member with start 5 and end 3
// therefore counts as (5,5).
void add_ranges(Ranges& by_file, const std::vector<PageMember>& members) {
  for (const PageMember& m : members)
    by_file[m.file].emplace_back(std::max<uint32_t>(m.start_line, 1), std::max(m.start_line, m.end_line));
}

// Lines covered by a file's ranges (sorted in place, overlaps counted once).
uint64_t covered(std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  uint64_t total = 0;
  uint64_t end = 0;  // last line counted so far
  for (auto [s, e] : ranges) {
    uint64_t from = std::max<uint64_t>(s, end + 1);
    if (e >= from) total += e - from + 1;
    end = std::max<uint64_t>(end, e);
  }
  return total;
}

// The page's maps show at most this many folders; the rest are named in a note.
constexpr size_t kMaxFolderBars = 40;

// Ranges from all groups are merged together, so a line that appears in several groups is counted
// once. all.size() is the number of distinct member files.
std::string summary_section(const PageSummary& s, const std::vector<PageGroup>& groups) {
  Ranges all;
  for (const PageGroup& g : groups) add_ranges(all, g.members);
  uint64_t lines = 0;
  for (auto& [file, ranges] : all) lines += covered(ranges);
  std::string out = "<section class=\"summary\">\n<dl>\n";
  auto item = [&](std::string_view name, const std::string& value) {
    out += fmt::format("<div><dt>{}</dt><dd>{}</dd></div>\n", name, html_escape(value));
  };
  item("units scanned", std::to_string(s.units));
  item(s.command == "review" ? "candidate groups" : "duplicate groups", std::to_string(groups.size()));
  item("pairs", std::to_string(s.pairs));
  item("duplicated lines", std::to_string(lines));
  item("files with duplicates", std::to_string(all.size()));
  if (s.hidden) item("known pairs hidden by the baseline", std::to_string(*s.hidden));
  out += "</dl>\n<table class=\"options\"><caption>Options used</caption>\n";
  for (const auto& [name, value] : s.options)
    out += fmt::format("<tr><th scope=\"row\">{}</th><td>{}</td></tr>\n", html_escape(name), html_escape(value));
  return out + "</table>\n</section>\n";
}

// folders arrives sorted by lines, largest first, from folder_lines. The bars therefore show the
// largest folders; with 45 folders, 40 bars are drawn and the note sums the other 5.
std::string map_section(const std::vector<FolderLines>& folders) {
  std::string out = "<section class=\"map\">\n<h2>Duplicated lines by folder</h2>\n";
  if (folders.empty()) return out + "<p>No duplicated lines.</p>\n</section>\n";
  out += "<p class=\"hint\">Click a folder to list only the groups with a member there.</p>\n";
  std::vector<Bar> bars;
  for (size_t i = 0; i < folders.size() && i < kMaxFolderBars; ++i)
    bars.push_back({folders[i].folder, static_cast<double>(folders[i].lines), std::to_string(folders[i].lines) + " lines"});
  out += svg_bars(BarChart{"duplicated lines by folder", 0, "folder"}, bars);
  if (folders.size() > kMaxFolderBars) {
    uint64_t rest = 0;
    for (size_t i = kMaxFolderBars; i < folders.size(); ++i) rest += folders[i].lines;
    out += fmt::format("<p class=\"hint\">and {} more folders with {} duplicated lines</p>\n",
                       folders.size() - kMaxFolderBars, rest);
  }
  return out + "<p class=\"filter\"><span id=\"filter-status\"></span> "
               "<button type=\"button\" id=\"clear-filter\" hidden>Show all groups</button></p>\n</section>\n";
}

std::string location(const PageMember& m) {
  return fmt::format("{}:{}-{}", m.file, m.start_line, m.end_line);
}

// Per line of a side: whether the closest pair's diff marks it changed.
struct Marks {
  std::vector<bool> first, second;
  float ratio = 1;
};

// diff_ratio is taken over the trimmed lines. Every non-Equal op marks its old range in first and
// its new range in second.
Marks diff_marks(const std::vector<std::string>& a_lines, const std::vector<std::string>& b_lines) {
  // Trailing white space never counts as a difference, as in the review diff.
  auto trimmed = [](const std::vector<std::string>& lines) {
    std::vector<std::string_view> out;
    for (const std::string& l : lines) out.push_back(trim_end(l));
    return out;
  };
  std::vector<std::string_view> a = trimmed(a_lines), b = trimmed(b_lines);
  std::vector<DiffOp> ops = diff_lines(a, b);
  Marks m{std::vector<bool>(a.size(), false), std::vector<bool>(b.size(), false), diff_ratio(ops, a.size(), b.size())};
  for (const DiffOp& op : ops) {
    if (op.tag == DiffTag::Equal) continue;
    for (size_t k = 0; k < op.old_len; ++k) m.first[op.old_index + k] = true;
    for (size_t k = 0; k < op.new_len; ++k) m.second[op.new_index + k] = true;
  }
  return m;
}

// marks is null for members outside the closest pair. A member without lines shows a note instead
// of code. Line numbers count from start_line, raised to at least 1. A changed line gets the class
// "l" followed by the mark class, for example "l del"; an unchanged line gets just "l".
std::string code_column(const PageMember& m, const std::vector<bool>* marks, const char* mark_class,
                        std::string_view role) {
  std::string out = "<div class=\"col\">\n<div class=\"colhead\">";
  if (!role.empty()) out += fmt::format("<span class=\"role\">{}</span> ", role);
  out += fmt::format("<span class=\"loc\">{}</span> <span class=\"kind\">{} {}</span></div>\n", html_escape(location(m)),
                     html_escape(m.kind), html_escape(m.name));
  if (!m.lines) return out + "<p class=\"missing\">source not readable now</p>\n</div>\n";
  out += "<div class=\"code\">";
  uint32_t number = std::max<uint32_t>(m.start_line, 1);
  for (size_t i = 0; i < m.lines->size(); ++i) {
    bool changed = marks && i < marks->size() && (*marks)[i];
    out += fmt::format("<div class=\"l{}{}\"><span class=\"no\">{}</span><span class=\"t\">{}</span></div>",
                       changed ? " " : "", changed ? mark_class : "", number + i, html_escape((*m.lines)[i]));
  }
  return out + "</div>\n</div>\n";
}

std::string signals_line(const Scores& s) {
  return fmt::format("structure {}, statements {}, name {}, literals {}, api {}, combined {}", fixed(s.structural, 2),
                     fixed(s.stmt_exact, 2), fixed(s.name, 2), fixed(s.literals, 2), fixed(s.api, 2),
                     fixed(s.combined, 2));
}

// When all names are equal, that one name is shown. Otherwise the first two are joined with " ~ ",
// and " ~ …" is added when there are more than two.
std::string group_names(const PageGroup& g) {
  const std::vector<PageMember>& m = g.members;
  bool same = std::all_of(m.begin(), m.end(), [&](const PageMember& x) { return x.name == m.front().name; });
  if (same || m.size() < 2) return m.empty() ? "" : m.front().name;
  return m[0].name + " ~ " + m[1].name + (m.size() > 2 ? " ~ …" : "");
}

std::string group_section(const PageGroup& g, size_t number) {
  const std::vector<PageMember>& m = g.members;
  std::string out = fmt::format("<details class=\"group\" id=\"g{}\">\n<summary><span class=\"rank\">#{}</span> "
                                "<span class=\"dup\">{} duplicated lines</span> · {} units · score {}",
                                number, number, duplicated_lines(m), m.size(), fixed(g.score, 2));
  if (!g.tier.empty()) out += fmt::format(" <span class=\"tier\">{}</span>", html_escape(g.tier));
  if (!g.name.empty()) out += fmt::format(" <span class=\"note\">{}</span>", html_escape(g.name));
  out += fmt::format(" <span class=\"names\">{}</span></summary>\n<div class=\"body\">\n", html_escape(group_names(g)));
  out += "<table class=\"members\">\n";
  for (const PageMember& x : m)
    out += fmt::format("<tr><td class=\"loc\">{}</td><td>{}</td><td>{}</td></tr>\n", html_escape(location(x)),
                       html_escape(x.kind), html_escape(x.name));
  out += "</table>\n";
  if (!g.notes.empty()) {
    out += "<p class=\"notes\">";
    for (const std::string& n : g.notes) out += fmt::format("<span class=\"note\">{}</span> ", html_escape(n));
    out += "</p>\n";
  }
  out += fmt::format("<p class=\"signals\">signals (closest pair): {}</p>\n", signals_line(g.signals));

  // A pair needs two distinct indices, both in range. Diff marks also need readable lines on both
  // sides; otherwise the two columns are shown unmarked.
  const bool pair = g.first < m.size() && g.second < m.size() && g.first != g.second;
  std::optional<Marks> marks;
  if (pair && m[g.first].lines && m[g.second].lines) marks = diff_marks(*m[g.first].lines, *m[g.second].lines);
  // A ratio of 0.9999 or more is shown as textually identical rather than as a percentage.
  if (marks)
    out += marks->ratio >= 0.9999f
               ? std::string("<p class=\"diffinfo\">closest pair: textually identical</p>\n")
               : fmt::format("<p class=\"diffinfo\">closest pair: {}% of lines equal; changed lines are marked</p>\n",
                             shortest_f32(marks->ratio * 100.0f));
  out += "<div class=\"sbs\">\n";
  if (pair) {
    out += code_column(m[g.first], marks ? &marks->first : nullptr, "del", "first");
    out += code_column(m[g.second], marks ? &marks->second : nullptr, "ins", "second");
  }
  // The pair's columns come first; the remaining members follow unmarked, in member order.
  for (size_t i = 0; i < m.size(); ++i)
    if (!pair || (i != g.first && i != g.second)) out += code_column(m[i], nullptr, "", "");
  return out + "</div>\n</div>\n</details>\n";
}

}  // namespace

uint64_t duplicated_lines(const std::vector<PageMember>& members) {
  Ranges by_file;
  add_ranges(by_file, members);
  uint64_t total = 0;
  for (auto& [file, ranges] : by_file) total += covered(ranges);
  return total;
}

// For example, "a/b/c.cpp" gives "a/b", "/x.cpp" gives "/", and "x.cpp" gives ".".
std::string folder_of(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

std::vector<FolderLines> folder_lines(const std::vector<PageGroup>& groups) {
  Ranges all;
  for (const PageGroup& g : groups) add_ranges(all, g.members);
  std::map<std::string, uint64_t> by_folder;
  for (auto& [file, ranges] : all) by_folder[folder_of(file)] += covered(ranges);
  std::vector<FolderLines> out;
  for (const auto& [folder, lines] : by_folder) out.push_back({folder, lines});
  // The map yields folders in name order, and the stable sort keeps that order among equal line
  // counts.
  std::stable_sort(out.begin(), out.end(), [](const FolderLines& a, const FolderLines& b) { return a.lines > b.lines; });
  return out;
}

std::vector<PageGroup> page_order(std::vector<PageGroup> groups) {
  std::vector<std::pair<uint64_t, size_t>> keys;
  for (size_t i = 0; i < groups.size(); ++i) keys.emplace_back(duplicated_lines(groups[i].members), i);
  // Equal counts keep their incoming order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<PageGroup> out;
  out.reserve(groups.size());
  for (const auto& k : keys) out.push_back(std::move(groups[k.second]));
  return out;
}

std::string html_page(const PageSummary& summary, std::vector<PageGroup> groups) {
  groups = page_order(std::move(groups));
  std::vector<FolderLines> folders = folder_lines(groups);
  std::map<std::string, size_t> folder_index;
  nlohmann::ordered_json folder_names = nlohmann::ordered_json::array();
  for (size_t i = 0; i < folders.size(); ++i) {
    folder_index[folders[i].folder] = i;
    folder_names.push_back(folders[i].folder);
  }
  nlohmann::ordered_json group_folders = nlohmann::ordered_json::array();
  for (const PageGroup& g : groups) {
    std::vector<size_t> in;
    // Each member file went through add_ranges in folder_lines, so its folder is always already in
    // folder_index. The indices follow the order of the bars.
    for (const PageMember& m : g.members) in.push_back(folder_index[folder_of(m.file)]);
    std::sort(in.begin(), in.end());
    in.erase(std::unique(in.begin(), in.end()), in.end());
    group_folders.push_back(in);
  }

  const std::string title = "velmora " + summary.command;
  std::string body = fmt::format("<header><h1>{}</h1><p class=\"sub\">duplicate code report</p></header>\n<main>\n",
                                 html_escape(title));
  body += summary_section(summary, groups);
  body += map_section(folders);
  body += fmt::format("<section class=\"groups\">\n<h2>Groups <span class=\"count\" id=\"shown-count\">{}</span></h2>\n",
                      groups.size());
  if (groups.empty()) {
    body += "<p>No duplicate groups found.</p>\n";
  } else {
    body += "<p class=\"tools\"><button type=\"button\" id=\"expand-all\">Expand all</button> "
            "<button type=\"button\" id=\"collapse-all\">Collapse all</button></p>\n";
    for (size_t i = 0; i < groups.size(); ++i) body += group_section(groups[i], i + 1);
  }
  body += "</section>\n</main>\n";
  body += json_island("velmora-data", {{"folders", folder_names}, {"groupFolders", group_folders}});
  return html_document(title, kPageStyle, body, kGroupsScript);
}

}  // namespace velmora
