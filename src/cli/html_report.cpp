/*
 * Turns scan and review findings into the groups and summary that html_page renders. Both builders
 * give each group its members with source lines read through a review::FileMap, then mark the
 * group's closest pair: its scores become the group's signals, and first and second are the
 * positions of its two units among the members. The summary records counts and the options in
 * effect, with baseline appended only when one was used.
 */
#include "cli/html_report.h"

#include <filesystem>
#include <unordered_map>

#include "base/numfmt.h"
#include "base/text.h"
#include "cli/review_parts.h"
#include "report/grouping.h"
#include "report/html_page.h"

namespace velmora {
namespace {

// The none text is shown for an empty list; both pages pass an empty text for paths and "none" for
// exclude.
std::string joined(const std::vector<std::string>& items, const char* none) {
  if (items.empty()) return none;
  std::string out;
  for (const std::string& x : items) out += (out.empty() ? "" : ", ") + x;
  return out;
}

PageMember page_member(const std::string& file, const std::string& kind, const std::string& name, uint32_t start,
                       uint32_t end, const review::FileMap& files) {
  PageMember m{file, kind, name, start, end, std::nullopt};
  // lines stays nullopt when span_source finds no source for the span, so the member is still
  // listed, without its code.
  if (std::optional<review::Source> src = review::span_source(file, start, end, files)) m.lines = std::move(src->lines);
  return m;
}

// Where scan's shown file name is on disk: relative to its one folder, or,
// with several folders, already "folder/file".
std::filesystem::path scan_disk_path(const ScanArgs& args, const std::string& file) {
  if (args.paths.size() > 1) return file;
  // With one folder an empty shown name maps to that argument itself, and any other name is joined
  // below it.
  return file.empty() ? std::filesystem::path(args.paths[0]) : std::filesystem::path(args.paths[0]) / file;
}

}  // namespace

std::string scan_html(const ScanArgs& args, const ScanFindings& found) {
  std::vector<DuplicateGroup> groups = duplicate_groups(found.matches);
  // Each group's closest pair: its first match in score order.
  std::unordered_map<std::string, size_t> group_of;
  review::FileMap files;
  for (size_t g = 0; g < groups.size(); ++g)
    for (const UnitRef& r : groups[g].units) {
      // emplace keeps the first group a unit key is met in, and the first disk path for a shown
      // name.
      group_of.emplace(unit_key(r), g);
      files.emplace(r.file, scan_disk_path(args, r.file));
    }
  std::vector<const Match*> closest(groups.size(), nullptr);
  for (const Match& m : found.matches) {
    auto it = group_of.find(unit_key(m.query));
    // Only the query side is looked up; a group that no match's query falls in keeps a null entry
    // and gets no signals or highlighted pair.
    if (it != group_of.end() && !closest[it->second]) closest[it->second] = &m;
  }
  std::vector<PageGroup> page;
  for (size_t g = 0; g < groups.size(); ++g) {
    PageGroup pg;
    pg.name = "group " + std::to_string(g + 1);
    pg.score = groups[g].score;
    for (const UnitRef& r : groups[g].units)
      pg.members.push_back(page_member(r.file, std::string(unit_kind_name(r.kind)), r.name, r.start_line, r.end_line, files));
    if (const Match* m = closest[g]) {
      pg.signals = m->scores;
      // first and second index into the group's units; if two units share a key, the later one
      // wins.
      for (size_t i = 0; i < groups[g].units.size(); ++i) {
        std::string key = unit_key(groups[g].units[i]);
        if (key == unit_key(m->query)) pg.first = i;
        if (key == unit_key(m->candidate)) pg.second = i;
      }
    }
    page.push_back(std::move(pg));
  }
  PageSummary summary{"scan", found.units_scanned, found.matches.size(), found.hidden, {}};
  summary.options = {{"paths", joined(args.paths, "")},
                     {"threshold", shortest(args.threshold)},
                     {"min-tokens", std::to_string(args.min_tokens)},
                     {"min-name", shortest(args.min_name)},
                     {"min-lines", std::to_string(args.min_lines)},
                     {"profile", profile_name(args.profile)},
                     {"skip-tests", args.skip_tests ? "yes" : "no"},
                     {"cross-file", args.cross_file ? "yes" : "no"},
                     {"exclude", joined(args.exclude, "none")},
                     {"embeddings", args.embed.embeddings ? "yes" : "no"}};
  if (args.baseline) summary.options.emplace_back("baseline", *args.baseline);
  return html_page(summary, std::move(page));
}

std::string review_html(const ReviewArgs& args, const ReviewResult& result) {
  const std::vector<Unit>& units = result.ranked.units;
  std::vector<PageGroup> page;
  uint64_t pairs = 0;
  for (const review::Entry& e : result.ranked.entries) {
    const review::CandidateGroup& g = e.group;
    PageGroup pg;
    // Groups are numbered from one in ranking order, G1, G2 and so on, where scan writes "group
    // 1".
    pg.name = "G" + std::to_string(page.size() + 1);
    pg.score = review::displayed_score(e);
    pg.tier = review::tier_label(e.tier);
    pg.notes = review::notes_of(e, units);
    // The noise text, when present, is the last note.
    if (!e.noise.empty()) pg.notes.emplace_back(e.noise);
    for (uint32_t i : g.members) {
      const Unit& u = units[i];
      pg.members.push_back(
          page_member(u.file, std::string(unit_kind_name(u.kind)), u.name, u.start_line, u.end_line, result.files));
    }
    // The first pair supplies the signals and the highlighted members, so front() needs every
    // ranked group to hold at least one pair.
    const review::Pair& closest = g.pairs.front();
    pg.signals = closest.scores;
    for (size_t k = 0; k < g.members.size(); ++k) {
      if (g.members[k] == closest.first) pg.first = k;
      if (g.members[k] == closest.second) pg.second = k;
    }
    // The summary's pair count adds up every group's pairs, where scan counts its matches.
    pairs += g.pairs.size();
    page.push_back(std::move(pg));
  }
  PageSummary summary{"review", units.size(), pairs, result.options.hidden, {}};
  summary.options = {{"paths", joined(args.paths, "")},
                     {"threshold", shortest(args.threshold)},
                     {"min-name", shortest(args.min_name)},
                     {"min-lines", std::to_string(args.min_lines)},
                     {"profile", profile_name(args.profile)},
                     {"skip-tests", args.skip_tests ? "yes" : "no"},
                     {"tier", args.tier.value_or("all")},
                     {"exclude", joined(args.exclude, "none")},
                     {"embeddings", args.embed.embeddings ? "yes" : "no"}};
  if (args.baseline) summary.options.emplace_back("baseline", *args.baseline);
  return html_page(summary, std::move(page));
}

}  // namespace velmora
