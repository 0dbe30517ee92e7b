/*
 * Turns fragment pairs into the groups, text places and JSON objects the reports show.
 * fragment_groups gives each distinct file and line span one region id, links the two regions of
 * every pair, and takes connected components with group_links. It then builds groups in first-pair
 * order and sorts both the regions within each group and the groups themselves. The formatting
 * functions resolve a Region's file index through the FileTokens list to get the file name.
 * region_identity hashes that name together with the region's tokens.
 */
#include "report/fragment_report.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/text.h"
#include "extract/fingerprint.h"
#include "report/grouping.h"

namespace velmora {

std::vector<FragmentGroup> fragment_groups(const std::vector<FragmentPair>& fragments,
                                           const std::vector<FileTokens>& streams) {
  using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // file, start line, end line
  std::map<Key, uint32_t> index;
  std::vector<Region> regions;
  auto id_of = [&](const Region& r) {
    // Pairs that cover the same lines share one id. The stored Region is the first one seen, so
    // its other fields come from that first pair.
    auto [it, fresh] = index.try_emplace(Key{r.file, r.start_line, r.end_line}, static_cast<uint32_t>(regions.size()));
    if (fresh) regions.push_back(r);
    return it->second;
  };
  std::vector<Link> links;
  links.reserve(fragments.size());
  for (const FragmentPair& p : fragments) links.push_back({id_of(p.a), id_of(p.b)});
  const Grouping grouping = group_links(static_cast<uint32_t>(regions.size()), links);

  // Groups in order of their first pair.
  constexpr size_t kNoGroup = SIZE_MAX;
  // slot maps a component number to its position in groups, and is filled when the component's
  // first pair is met. Looking up only the first endpoint is enough, because both endpoints of a
  // link lie in one component.
  std::vector<size_t> slot(grouping.count, kNoGroup);
  std::vector<bool> placed(regions.size(), false);
  std::vector<FragmentGroup> groups;
  for (size_t i = 0; i < fragments.size(); ++i) {
    size_t& s = slot[grouping.group_of[links[i].first]];
    if (s == kNoGroup) s = groups.size(), groups.emplace_back();
    FragmentGroup& g = groups[s];
    // placed lists a region only once even when many pairs touch it. Since each region belongs to
    // exactly one component, it always lands in its own group.
    for (uint32_t r : {links[i].first, links[i].second}) {
      if (placed[r]) continue;
      placed[r] = true;
      g.regions.push_back(regions[r]);
      g.lines = std::max(g.lines, regions[r].lines);
    }
    // tokens keeps the largest pair count, while pairs counts every pair, including pairs that
    // repeat the same two regions.
    g.tokens = std::max(g.tokens, fragments[i].tokens);
    ++g.pairs;
  }
  for (FragmentGroup& g : groups)
    std::sort(g.regions.begin(), g.regions.end(), [&](const Region& x, const Region& y) {
      // Regions are sorted by file name, not by file index, then by start line, then by end line.
      const std::string &fx = streams[x.file].file, &fy = streams[y.file].file;
      return fx != fy ? fx < fy : x.start_line != y.start_line ? x.start_line < y.start_line : x.end_line < y.end_line;
    });
  // The sort is stable, so groups with equal lines and tokens keep the order of their first pair.
  std::stable_sort(groups.begin(), groups.end(), [](const FragmentGroup& x, const FragmentGroup& y) {
    return x.lines != y.lines ? x.lines > y.lines : x.tokens > y.tokens;
  });
  return groups;
}

std::string region_place(const Region& r, const std::vector<FileTokens>& streams) {
  return quoted_path(streams[r.file].file) + ":" + std::to_string(r.start_line) + "-" + std::to_string(r.end_line);
}

ojson region_json(const Region& r, const std::vector<FileTokens>& streams) {
  ojson j;
  j["file"] = streams[r.file].file;
  j["start_line"] = r.start_line;
  j["end_line"] = r.end_line;
  return j;
}

ojson fragment_pair_json(const FragmentPair& p, const std::vector<FileTokens>& streams) {
  ojson j;
  j["kind"] = "fragment";
  j["tokens"] = p.tokens;
  j["first"] = region_json(p.a, streams);
  j["second"] = region_json(p.b, streams);
  return j;
}

ojson fragment_group_json(const FragmentGroup& g, const std::vector<FileTokens>& streams) {
  ojson j;
  j["kind"] = "fragment";
  j["tokens"] = g.tokens;
  j["lines"] = g.lines;
  ojson regions = ojson::array();
  for (const Region& r : g.regions) regions.push_back(region_json(r, streams));
  j["regions"] = std::move(regions);
  return j;
}

// The hashed bytes are the file name, a NUL byte, then each token from first up to, but not
// including, end as four bytes, lowest byte first. Line numbers are not hashed, so moving the
// region keeps its identity. The NUL byte keeps the name from running into the token bytes.
uint64_t region_identity(const Region& r, const std::vector<FileTokens>& streams) {
  const FileTokens& s = streams[r.file];
  std::string bytes = s.file;
  bytes.push_back('\0');
  for (uint32_t i = r.first; i < r.end; ++i)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(s.tokens[i] >> (8 * k)));
  return siphash13(bytes);
}

}  // namespace velmora
