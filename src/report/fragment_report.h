// What the reports show of fragments (match/fragments.h): the groups of
// regions that fragment pairs join, their places as text, and their JSON
// forms. Every JSON object carries "kind": "fragment" so that a reader of a
// mixed list tells them from unit pairs and groups.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "extract/file_tokens.h"
#include "match/fragments.h"
#include "report/json_forms.h"

namespace velmora {

// Regions joined by fragment pairs, a region known by its file and line span
// (two pairs that cover the same lines share it). Regions are sorted by file
// name, then start line; groups by lines, then tokens, largest first, equal
// ones in the order of their first pair.
struct FragmentGroup {
  std::vector<Region> regions;
  uint32_t tokens = 0;  // the longest pair's token count
  uint32_t lines = 0;   // the most lines of code of a region
  size_t pairs = 0;
};
std::vector<FragmentGroup> fragment_groups(const std::vector<FragmentPair>& fragments,
                                           const std::vector<FileTokens>& streams);

// "file:12-30", the file quoted when it needs it (as units are shown).
std::string region_place(const Region& r, const std::vector<FileTokens>& streams);

// {"file", "start_line", "end_line"}.
ojson region_json(const Region& r, const std::vector<FileTokens>& streams);
// {"kind": "fragment", "tokens", "first": region, "second": region}.
ojson fragment_pair_json(const FragmentPair& p, const std::vector<FileTokens>& streams);
// {"kind": "fragment", "tokens", "lines", "regions": [region, ...]}.
ojson fragment_group_json(const FragmentGroup& g, const std::vector<FileTokens>& streams);

// An identity of a region that survives line moves: its file and its
// normalised tokens.
uint64_t region_identity(const Region& r, const std::vector<FileTokens>& streams);

}  // namespace velmora
