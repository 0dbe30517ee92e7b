// The Markdown text of the review report: header, legend, tier counts, one
// section (or one brief line) per shown group, and the paging footer.
#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "report/line_diff.h"
#include "cli/review.h"
#include "cli/review_parts.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora::review {

// Maps each tier to the upper-case label used by both full headings and brief lines; a value
// outside the four cases falls back to "SIMILAR".
const char* tier_label(Tier t) {
  switch (t) {
    case Tier::Identical: return "IDENTICAL";
    case Tier::Near: return "NEAR-COPY";
    case Tier::Similar: return "SIMILAR";
    case Tier::Fragment: return "FRAGMENT";
  }
  return "SIMILAR";
}

namespace {

// At most 8 member or region lines per full section; the rest collapse into one "… and N more"
// line.
constexpr size_t kMaxUnitLines = 8;
// Caps only code rows of a diff: the "…" separators between hunks are pushed without being
// counted.
constexpr size_t kMaxDiffLines = 22;
constexpr size_t kDiffLineChars = 100;
constexpr size_t kPreviewLineChars = 110;
// List items in the differs summary are cut to 22 characters and get a trailing "…".
constexpr size_t kListItemChars = 22;

// a + b without wrapping: paging values come straight from the command line.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Clamps instead of wrapping: offset = max and max_groups = 5 gives max, not 4, so the page end
  // and the footer's next offset stay past every entry.
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Length and cut are both counted with the UTF-8 helpers rather than raw bytes, so the "…" is
// added only when the text is longer than 22 by that count.
std::string trunc(std::string_view text) {
  if (utf8_length(text) <= kListItemChars) return std::string(text);
  return std::string(utf8_prefix(text, kListItemChars)) + "…";
}

// "[a, b, …]": the first `max` items of a sorted set, each shortened.
std::string list(const std::vector<std::string>& items, size_t max) {
  std::string out = "[";
  for (size_t i = 0; i < items.size() && i < max; ++i) {
    if (i > 0) out += ", ";
    out += trunc(items[i]);
  }
  if (items.size() > max) out += ", …";
  return out + "]";
}

// Drops trailing white space so lines differing only there compare equal; the views point into
// `lines`, which must outlive the result.
std::vector<std::string_view> trimmed(const std::vector<std::string>& lines) {
  std::vector<std::string_view> out;
  out.reserve(lines.size());
  for (std::string_view l : lines) out.push_back(trim_end(l));
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// std::set_difference needs both inputs sorted by operator<; it keeps multiplicity, so two "x" in
// `a` and one in `b` leave one "x".
std::vector<std::string> minus(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

namespace {

// Strips the smallest count of leading spaces or tabs found on any non-blank line, a tab and a
// space each counting as one. Example: "    a", "  b", "" share 2, giving "  a", "b", "". A
// whitespace-only line is cut by at most its own length; when every line is blank nothing changes.
void remove_shared_indent(std::vector<std::string>& lines) {
  size_t shared = std::string::npos;
  for (const std::string& l : lines) {
    size_t n = l.find_first_not_of(" \t");
    if (n != std::string::npos) shared = std::min(shared, n);
  }
  if (shared == std::string::npos) return;
  for (std::string& l : lines) l.erase(0, std::min(shared, l.size()));
}

}  // namespace

std::optional<Source> span_source(const std::string& file, uint32_t start_line, uint32_t end_line,
                                  const FileMap& files, bool dedent) {
  // A file absent from the map or not readable as UTF-8 gives no Source at all rather than an
  // error.
  auto it = files.find(file);
  if (it == files.end()) return std::nullopt;
  auto text = read_file_utf8(it->second);
  if (!text.is_ok()) return std::nullopt;
  std::vector<std::string_view> all = split_lines(*text.value);
  size_t e = std::min<size_t>(end_line, all.size());
  size_t s = std::min<size_t>(std::max<uint32_t>(start_line, 1) - 1, e);
  // Copies the views into strings so the Source keeps its text after the file buffer is released.
  Source out{{all.begin() + s, all.begin() + e}};
  if (dedent) remove_shared_indent(out.lines);
  return out;
}

// No dedent here, so the unit's lines keep their indentation as on disk.
std::optional<Source> unit_source(const Unit& u, const FileMap& files) {
  return span_source(u.file, u.start_line, u.end_line, files);
}

// The order of the checks fixes the order of the notes; the group's member list must not be empty
// since the first member is the reference for "same name" and "same file".
std::vector<std::string> notes_of(const Entry& e, const std::vector<Unit>& units) {
  const auto& m = e.group.members;
  auto any = [&](auto pred) { return std::any_of(m.begin(), m.end(), [&](uint32_t i) { return pred(units[i]); }); };
  auto all = [&](auto pred) { return std::all_of(m.begin(), m.end(), [&](uint32_t i) { return pred(units[i]); }); };
  const Unit& first = units[m.front()];
  std::vector<std::string> notes;
  if (all([](const Unit& u) { return u.lines < 6; })) notes.push_back("tiny helper");
  if (all([](const Unit& u) { return u.is_test; })) notes.push_back("test code");
  else if (any([](const Unit& u) { return u.is_test; })) notes.push_back("test + non-test");
  if (any([](const Unit& u) { return u.kind == UnitKind::Value; })) notes.push_back("module-level value");
  if (all([&](const Unit& u) { return u.name == first.name; })) notes.push_back("same name");
  if (!e.noise.empty()) notes.push_back("LIKELY-NOISE");
  if (all([&](const Unit& u) { return u.file == first.file; })) notes.push_back("same file");
  return notes;
}

// An order score below -5 is read as carrying the -10 noise penalty and gets it back: -7.5 shows
// as 2.5, while -5 itself shows unchanged.
double displayed_score(const Entry& e) { return e.order_score < -5 ? e.order_score + 10 : e.order_score; }

namespace {

// Produces e.g. "G3 NEAR-COPY 0.91 x5 `parse` [same name]: a.py:10-20 | b.py:4-14 | c.py:1-11 |
// +2". A second name is read only when names differ, which needs at least two members.
void brief_line(std::string& out, uint64_t number, const Entry& e, const std::vector<Unit>& units) {
  const auto& m = e.group.members;
  std::vector<std::string> notes = notes_of(e, units);
  const Unit& a = units[m[0]];
  bool same_name = std::all_of(m.begin(), m.end(), [&](uint32_t i) { return units[i].name == a.name; });
  std::string names = same_name ? fmt::format("`{}` ", a.name)
                                : fmt::format("`{}`~`{}` ", a.name, units[m[1]].name);
  std::vector<std::string> locations;
  for (size_t i = 0; i < m.size() && i < 3; ++i) {
    const Unit& u = units[m[i]];
    locations.push_back(fmt::format("{}:{}-{}", quoted_path(u.file), u.start_line, u.end_line));
  }
  out += fmt::format("G{} {} {} x{} {}{}: {}{}\n", number, tier_label(e.tier), fixed(displayed_score(e), 2),
                     m.size(), names, notes.empty() ? "" : fmt::format("[{}]", joined(notes, ",")),
                     joined(locations, " | "), m.size() > 3 ? fmt::format(" | +{}", m.size() - 3) : "");
}

}  // namespace

// Literal and api sets are compared whole, then each side's extras are listed (up to 4 literals, 5
// api names); e.g. lengths 12 and 15 alone give "length 12 vs 15 lines".
std::string differs(const Unit& f, const Unit& s) {
  std::vector<std::string> parts;
  if (f.literals != s.literals)
    parts.push_back(fmt::format("literals only in first {} / only in second {}", list(minus(f.literals, s.literals), 4),
                                list(minus(s.literals, f.literals), 4)));
  if (f.api != s.api)
    parts.push_back(fmt::format("calls/attributes only in first {} / only in second {}",
                                list(minus(f.api, s.api), 5), list(minus(s.api, f.api), 5)));
  if (f.lines != s.lines) parts.push_back(fmt::format("length {} vs {} lines", f.lines, s.lines));
  return parts.empty() ? "nothing detectable (identical after normalization)" : joined(parts, "; ");
}

// Diffs the trimmed lines; within each op the old lines come first, marked ' ' for Equal and '-'
// otherwise, then, for non-equal ops only, the new lines marked '+'. A replace therefore shows all
// its '-' rows before its '+' rows.
LineDiffView line_diff_view(const Source& first, const Source& second) {
  LineDiffView view;
  std::vector<std::string_view> a = trimmed(first.lines), b = trimmed(second.lines);
  std::vector<DiffOp> ops = diff_lines(a, b);
  view.ratio = diff_ratio(ops, a.size(), b.size());
  // A ratio of 0.9999 or more counts as identical and yields no rows.
  if (view.ratio >= 0.9999f) {
    view.identical = true;
    return view;
  }
  size_t written = 0;
  auto line = [&](char sign, std::string_view text) {
    view.rows.push_back(sign + std::string(utf8_prefix(text, kDiffLineChars)));
    // Returns true once the 22nd counted row is written, which stops both inner loops.
    return ++written >= kMaxDiffLines;
  };
  bool truncated = false;
  for (const auto& hunk : group_hunks(std::move(ops), 1)) {
    for (const DiffOp& op : hunk) {
      for (size_t k = 0; k < op.old_len && !truncated; ++k)
        truncated = line(op.tag == DiffTag::Equal ? ' ' : '-', a[op.old_index + k]);
      if (op.tag != DiffTag::Equal)
        for (size_t k = 0; k < op.new_len && !truncated; ++k) truncated = line('+', b[op.new_index + k]);
      if (truncated) break;
    }
    // On truncation the marker replaces that hunk's trailing "…" and any later hunks are dropped.
    if (truncated) {
      view.rows.push_back("… (diff truncated)");
      view.truncated = true;
      break;
    }
    view.rows.push_back("…");
  }
  return view;
}

namespace {

// The header's percentage is the view's equal-line ratio times 100.
void diff_block(std::string& out, const Source& first, const Source& second) {
  LineDiffView view = line_diff_view(first, second);
  if (view.identical) {
    out += "diff (first vs second): textually identical\n";
    return;
  }
  out += fmt::format("diff (first vs second, {}% of lines equal):\n```diff\n", shortest_f32(view.ratio * 100.0f));
  for (const std::string& row : view.rows) {
    out += row;
    out += '\n';
  }
  out += "```\n";
}

// Numbers lines from start_line (0 shown as 1), right-aligned in 5 columns; at most preview_lines
// lines, then "      | … " when the source has more.
void preview_block(std::string& out, std::string_view title, uint32_t start_line, const Source& src,
                   uint64_t preview_lines) {
  out += fmt::format("preview of {}:\n```\n", title);
  uint64_t first_number = std::max<uint32_t>(start_line, 1);
  for (uint64_t k = 0; k < preview_lines && k < src.lines.size(); ++k)
    out += fmt::format("{}| {}\n", pad_left(std::to_string(first_number + k), 5),
                       utf8_prefix(src.lines[k], kPreviewLineChars));
  if (src.lines.size() > preview_lines) out += "      | … \n";
  out += "```\n";
}

// The group's first pair is read as the closest and must exist. The diff needs both units
// readable, the preview only the first; if the first is unreadable neither appears.
void full_section(std::string& out, uint64_t number, const Entry& e, const std::vector<Unit>& units,
                  const FileMap& files, const Options& options) {
  const auto& m = e.group.members;
  std::vector<std::string> notes = notes_of(e, units);
  out += fmt::format("## G{} [{}] score {} · {} units{}\n", number, tier_label(e.tier),
                     fixed(displayed_score(e), 2), m.size(), notes.empty() ? "" : fmt::format(" · {}", joined(notes, ", ")));
  for (size_t i = 0; i < m.size() && i < kMaxUnitLines; ++i) {
    const Unit& u = units[m[i]];
    out += fmt::format("- {}:{}-{} {} {}\n", quoted_path(u.file), u.start_line, u.end_line, unit_kind_name(u.kind),
                       u.name);
  }
  if (m.size() > kMaxUnitLines) out += fmt::format("- … and {} more\n", m.size() - kMaxUnitLines);
  const Pair& closest = e.group.pairs.front();
  const Scores& s = closest.scores;
  out += fmt::format("signals (closest pair): structure {}, statements {}, name {}, literals {}, api {}\n",
                     fixed(s.structural, 2), fixed(s.stmt_exact, 2), fixed(s.name, 2), fixed(s.literals, 2),
                     fixed(s.api, 2));
  if (!e.noise.empty()) out += fmt::format("likely noise: {}\n", e.noise);
  const Unit& f = units[closest.first];
  const Unit& sec = units[closest.second];
  out += fmt::format("differs: {}\n", differs(f, sec));
  std::optional<Source> first_src = unit_source(f, files);
  if (first_src) {
    if (std::optional<Source> second_src = unit_source(sec, files)) diff_block(out, *first_src, *second_src);
    preview_block(out, f.name, f.start_line, *first_src, options.preview_lines);
  }
  out += "\n";
}

std::string region_place(const RegionRef& r) {
  return fmt::format("{}:{}-{}", quoted_path(r.file), r.start_line, r.end_line);
}

// "same file" when every region shares the first region's file, otherwise an empty string.
std::string fragment_notes(const FragmentSet& f) {
  bool same_file = std::all_of(f.regions.begin(), f.regions.end(),
                               [&](const RegionRef& r) { return r.file == f.regions.front().file; });
  return same_file ? "same file" : "";
}

// Same shape as a unit brief line: up to three places, then "+N" for the rest.
void fragment_brief_line(std::string& out, uint64_t number, const FragmentSet& f) {
  std::vector<std::string> locations;
  for (size_t i = 0; i < f.regions.size() && i < 3; ++i) locations.push_back(region_place(f.regions[i]));
  std::string notes = fragment_notes(f);
  out += fmt::format("G{} FRAGMENT {} lines x{}{}: {}{}\n", number, f.lines, f.regions.size(),
                     notes.empty() ? "" : fmt::format(" [{}]", notes), joined(locations, " | "),
                     f.regions.size() > 3 ? fmt::format(" | +{}", f.regions.size() - 3) : "");
}

// A FRAGMENT section: the regions, the line diff of the first two and a
// preview of the first.
void fragment_section(std::string& out, uint64_t number, const FragmentSet& f, const FileMap& files,
                      const Options& options) {
  std::string notes = fragment_notes(f);
  out += fmt::format("## G{} [FRAGMENT] {} lines, {} tokens · {} regions{}\n", number, f.lines, f.tokens,
                     f.regions.size(), notes.empty() ? "" : " · " + notes);
  for (size_t i = 0; i < f.regions.size() && i < kMaxUnitLines; ++i) out += "- " + region_place(f.regions[i]) + "\n";
  if (f.regions.size() > kMaxUnitLines) out += fmt::format("- … and {} more\n", f.regions.size() - kMaxUnitLines);
  // Needs at least two regions.
  const RegionRef &a = f.regions[0], &b = f.regions[1];
  std::optional<Source> first_src = span_source(a.file, a.start_line, a.end_line, files);
  if (first_src) {
    // The diff uses dedented copies so a block pasted at another depth compares by content, while
    // the preview keeps the original indentation; if the second region cannot be read the preview
    // is still shown.
    std::optional<Source> first_flat = span_source(a.file, a.start_line, a.end_line, files, true);
    std::optional<Source> second_flat = span_source(b.file, b.start_line, b.end_line, files, true);
    if (first_flat && second_flat) diff_block(out, *first_flat, *second_flat);
    preview_block(out, region_place(a), a.start_line, *first_src, options.preview_lines);
  }
  out += "\n";
}

}  // namespace

std::string render(const std::vector<Entry>& entries, const std::vector<Unit>& units, const FileMap& files,
                   const Options& options) {
  const uint64_t total = entries.size();
  // Paging by entry index: total 50, offset 40, max 20 shows entries 41 to 50 (10 shown); offset
  // 60 gives begin = end = 50, showing 0. Numbers stay global via i + 1.
  const uint64_t begin = std::min(options.offset, total);
  const uint64_t end = std::min(saturating_add(options.offset, options.max_groups), total);
  std::string hidden =
      options.hidden ? fmt::format("; {} known pairs hidden by the baseline", *options.hidden) : "";
  std::string out = fmt::format("# velmora review — {} units scanned, {} candidate groups (showing {}{})\n\n",
                                units.size(), total, end - begin, hidden);
  out +=
      "Tiers: IDENTICAL = same normalized body (renames/comments/logging ignored); NEAR-COPY = very similar; "
      "SIMILAR = weaker candidate. Static hints only — verify by reading the code before reporting.\n\n";
  // Counts cover all entries, not only the shown page, indexed by the tier's integer value.
  size_t counts[4] = {0, 0, 0, 0};
  for (const Entry& e : entries) ++counts[static_cast<int>(e.tier)];
  if (options.fragments) {
    out += fmt::format("FRAGMENT = a copied region of at least {} lines found by token windows (blocks inside "
                       "functions, type declarations, callbacks), not inside a group above.\n\n",
                       options.min_fragment_lines);
    out += fmt::format("Groups: {} identical, {} near-copy, {} similar, {} fragment.\n\n", counts[0], counts[1],
                       counts[2], counts[3]);
  } else {
    out += fmt::format("Groups: {} identical, {} near-copy, {} similar.\n\n", counts[0], counts[1], counts[2]);
  }
  for (uint64_t i = begin; i < end; ++i) {
    const Entry& e = entries[i];
    // Fragment entries take their own renderers; brief switches each kind to one line.
    if (e.fragment && options.brief) fragment_brief_line(out, i + 1, *e.fragment);
    else if (e.fragment) fragment_section(out, i + 1, *e.fragment, files, options);
    else if (options.brief) brief_line(out, i + 1, e, units);
    else full_section(out, i + 1, e, units, files, options);
  }
  const uint64_t next = saturating_add(options.offset, options.max_groups);
  // Footer only when entries remain past this page: total 50, offset 0, max 20 gives "30 more …
  // --offset 20"; an offset beyond the total prints none.
  if (total > next)
    out += fmt::format(
        "… {} more groups not shown: continue with `--offset {}` (add `--brief` for one line per group; "
        "`--tier identical|near|similar{}` filters).\n",
        total - next, next, options.fragments ? "|fragment" : "");
  return out;
}

}  // namespace velmora::review
