// The structured form of the review page, for programs and agents. It shows
// the same groups as the Markdown page and adds what a program needs to act
// on them: a stable id per group, the root the files are relative to,
// absolute paths, every member, and the diff sides named by their members.
#include <cstdlib>

#include <fmt/format.h>

#include "base/numfmt.h"
#include "base/text.h"
#include "cli/review.h"
#include "cli/review_parts.h"
#include "report/identity.h"
#include "report/json_forms.h"

namespace velmora::review {
namespace {

namespace fs = std::filesystem;

// The final return covers only an enum value outside the four named tiers.
const char* tier_key(Tier t) {
  switch (t) {
    case Tier::Identical: return "identical";
    case Tier::Near: return "near";
    case Tier::Similar: return "similar";
    case Tier::Fragment: return "fragment";
  }
  return "similar";
}

std::string location(const Unit& u) { return fmt::format("{}:{}-{}", u.file, u.start_line, u.end_line); }

// Falls back to the shown name when the map has no entry for it. If absolute() fails, the
// unconverted path is normalised instead.
std::string absolute_path(const std::string& file, const FileMap& files) {
  auto it = files.find(file);
  fs::path p = it == files.end() ? fs::path(file) : it->second;
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return path_text((ec ? p : abs).lexically_normal());
}

// Returns the unit's position in the sorted members array, which is the index the JSON member list
// uses, or 0 when the unit is absent.
size_t member_index(const CandidateGroup& g, uint32_t unit) {
  for (size_t i = 0; i < g.members.size(); ++i)
    if (g.members[i] == unit) return i;
  return 0;
}

ojson member_json(const Unit& u, const FileMap& files) {
  ojson j = ojson::object();
  j["file"] = u.file;
  j["path"] = absolute_path(u.file, files);
  j["start_line"] = u.start_line;
  j["end_line"] = u.end_line;
  j["lines"] = u.lines;
  j["kind"] = unit_kind_name(u.kind);
  j["name"] = u.name;
  j["tokens"] = u.token_count;
  j["is_test"] = u.is_test;
  return j;
}

// Each list holds what only one side has, computed as that side's set minus the other's, for
// literals and API names separately.
ojson differs_json(const Unit& f, const Unit& s) {
  ojson j = ojson::object();
  j["summary"] = differs(f, s);
  j["literals_only_in_first"] = minus(f.literals, s.literals);
  j["literals_only_in_second"] = minus(s.literals, f.literals);
  j["api_only_in_first"] = minus(f.api, s.api);
  j["api_only_in_second"] = minus(s.api, f.api);
  j["lines_first"] = f.lines;
  j["lines_second"] = s.lines;
  return j;
}

ojson side_json(size_t member, const std::string& where) {
  ojson j = ojson::object();
  j["member"] = member;
  j["location"] = where;
  return j;
}

// The diff's fields after its sides.
void diff_view_json(ojson& j, const Source& a, const Source& b) {
  LineDiffView view = line_diff_view(a, b);
  // The percentage as the Markdown page prints it (single precision, shortest form).
  j["equal_percent"] = std::strtod(shortest_f32(view.ratio * 100.0f).c_str(), nullptr);
  j["textually_identical"] = view.identical;
  j["truncated"] = view.truncated;
  j["rows"] = view.rows;
}

std::string region_location(const RegionRef& r) { return fmt::format("{}:{}-{}", r.file, r.start_line, r.end_line); }

// A FRAGMENT group: its id (set identity of the regions), the regions as
// members, and the line diff of the first two (null when unreadable).
ojson fragment_json(const FragmentSet& f, uint64_t number, const FileMap& files) {
  std::vector<uint64_t> ids;
  for (const RegionRef& r : f.regions) ids.push_back(r.identity);
  ojson j = ojson::object();
  j["id"] = identity_hex(set_identity(std::move(ids)));
  j["number"] = number;
  j["tier"] = tier_key(Tier::Fragment);
  j["label"] = tier_label(Tier::Fragment);
  j["kind"] = "fragment";
  j["lines"] = f.lines;
  j["tokens"] = f.tokens;
  ojson members = ojson::array();
  for (const RegionRef& r : f.regions) {
    ojson m = ojson::object();
    m["file"] = r.file;
    m["path"] = absolute_path(r.file, files);
    m["start_line"] = r.start_line;
    m["end_line"] = r.end_line;
    members.push_back(std::move(m));
  }
  j["members"] = std::move(members);
  // Reads regions 0 and 1 directly, so a fragment set is expected to hold at least two regions.
  // Because regions are sorted, these are members 0 and 1.
  const RegionRef &a = f.regions[0], &b = f.regions[1];
  std::optional<Source> sa = span_source(a.file, a.start_line, a.end_line, files, true);
  std::optional<Source> sb = span_source(b.file, b.start_line, b.end_line, files, true);
  if (!sa || !sb) {
    j["diff"] = nullptr;
    return j;
  }
  ojson d = ojson::object();
  d["first"] = side_json(0, region_location(a));
  d["second"] = side_json(1, region_location(b));
  diff_view_json(d, *sa, *sb);
  j["diff"] = std::move(d);
  return j;
}

// Null when either side's source cannot be read now. Rows starting with '-'
// are in `first` only, rows starting with '+' in `second` only.
ojson diff_json(const CandidateGroup& g, const Pair& closest, const std::vector<Unit>& units, const FileMap& files) {
  // closest.first and closest.second are unit positions; member_index converts them into positions
  // in the group's member list.
  const Unit &f = units[closest.first], &s = units[closest.second];
  std::optional<Source> a = unit_source(f, files), b = unit_source(s, files);
  if (!a || !b) return nullptr;
  ojson j = ojson::object();
  j["first"] = side_json(member_index(g, closest.first), location(f));
  j["second"] = side_json(member_index(g, closest.second), location(s));
  diff_view_json(j, *a, *b);
  return j;
}

}  // namespace

ojson render_json(const Ranked& ranked, const FileMap& files, const Options& options, const std::string& root) {
  const std::vector<Unit>& units = ranked.units;
  const std::vector<Entry>& entries = ranked.entries;
  const uint64_t total = entries.size();
  // begin is clamped to the entry count. end is computed as min(total, begin + max_groups) without
  // the addition overflowing. Example: 100 entries, offset 90 and max 40 give entries 90 to 99 and
  // a null next_offset.
  const uint64_t begin = std::min(options.offset, total);
  const uint64_t end = options.max_groups > total - begin ? total : begin + options.max_groups;
  // Indexed by the Tier enum's value: Identical 0, Near 1, Similar 2, Fragment 3.
  size_t counts[4] = {0, 0, 0, 0};
  for (const Entry& e : entries) ++counts[static_cast<int>(e.tier)];

  // Computed over all units, because members index into the whole unit list.
  std::vector<UnitIdentity> ids = unit_identities(units);
  ojson groups = ojson::array();
  for (uint64_t i = begin; i < end; ++i) {
    const Entry& e = entries[i];
    if (e.fragment) {
      groups.push_back(fragment_json(*e.fragment, i + 1, files));
      continue;
    }
    const CandidateGroup& g = e.group;
    std::vector<uint64_t> located;
    for (uint32_t m : g.members) located.push_back(ids[m].located);
    ojson j = ojson::object();
    // The id is the set identity of the members' located identities, so it does not depend on the
    // group's rank or page position.
    j["id"] = identity_hex(set_identity(std::move(located)));
    j["number"] = i + 1;
    j["tier"] = tier_key(e.tier);
    j["label"] = tier_label(e.tier);
    j["score"] = displayed_score(e);
    j["likely_noise"] = !e.noise.empty();
    j["noise_reason"] = e.noise.empty() ? ojson(nullptr) : ojson(std::string(e.noise));
    j["notes"] = notes_of(e, units);
    ojson members = ojson::array();
    for (uint32_t m : g.members) members.push_back(member_json(units[m], files));
    j["members"] = std::move(members);
    // rank_groups sorted the pairs by combined score, so front() is the closest pair.
    const Pair& closest = g.pairs.front();
    const Unit &f = units[closest.first], &s = units[closest.second];
    ojson pair = ojson::object();
    pair["first"] = member_index(g, closest.first);
    pair["second"] = member_index(g, closest.second);
    pair["signals"] = to_json(closest.scores);
    j["closest_pair"] = std::move(pair);
    j["differs"] = differs_json(f, s);
    j["diff"] = diff_json(g, closest, units, files);
    groups.push_back(std::move(j));
  }

  ojson out = ojson::object();
  out["root"] = root;
  out["units_scanned"] = units.size();
  out["total_groups"] = total;
  out["tier_counts"] = ojson{{"identical", counts[0]}, {"near", counts[1]}, {"similar", counts[2]}};
  // The fragment count is added only when fragments are enabled, so other runs report three tier
  // keys.
  if (options.fragments) out["tier_counts"]["fragment"] = counts[3];
  out["offset"] = options.offset;
  out["shown"] = end - begin;
  // null on the last page, meaning there is no further offset to request.
  out["next_offset"] = end < total ? ojson(end) : ojson(nullptr);
  out["groups"] = std::move(groups);
  return out;
}

}  // namespace velmora::review
