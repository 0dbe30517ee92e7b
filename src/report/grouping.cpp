/*
 * Connected components by union-find, and the duplicate groups built from them. group_links merges
 * linked elements, then numbers the components in ascending order of their lowest element.
 * duplicate_groups gives each distinct unit key an element, links each match's two sides, and
 * keeps the best combined score per component. It then lists the members and sorts the members and
 * the groups.
 */
#include "report/grouping.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "match/scoring.h"

namespace velmora {
namespace {

// The root of i, with path compression.
uint32_t find_root(std::vector<uint32_t>& parent, uint32_t i) {
  // The first loop finds the root. The second repoints every node on the path straight to the
  // root, so later finds are shorter.
  uint32_t root = i;
  while (parent[root] != root) root = parent[root];
  while (parent[i] != root) {
    uint32_t next = parent[i];
    parent[i] = root;
    i = next;
  }
  return root;
}

}  // namespace

Grouping group_links(uint32_t n, std::span<const Link> links) {
  std::vector<uint32_t> parent(n);
  for (uint32_t i = 0; i < n; ++i) parent[i] = i;
  // The root of a becomes a child of the root of b; nothing is balanced by size.
  for (auto [a, b] : links) parent[find_root(parent, a)] = find_root(parent, b);
  // Numbers by lowest element: a root gets its number when its first
  // element is met in ascending order.
  constexpr uint32_t kUnnumbered = UINT32_MAX;
  std::vector<uint32_t> number(n, kUnnumbered);
  Grouping g;
  g.group_of.resize(n);
  // For example, with n=4 and a single link (3,1), elements 0, 1, 2 get numbers 0, 1, 2, element 3
  // shares 1's root and gets 1, and count is 3.
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t& num = number[find_root(parent, i)];
    if (num == kUnnumbered) num = g.count++;
    g.group_of[i] = num;
  }
  return g;
}

std::vector<DuplicateGroup> duplicate_groups(const std::vector<Match>& matches) {
  std::unordered_map<std::string, uint32_t> index;
  std::vector<UnitRef> refs;
  std::vector<Link> links;
  auto intern = [&](const UnitRef& r) {
    auto [it, fresh] = index.emplace(unit_key(r), static_cast<uint32_t>(refs.size()));
    if (fresh) refs.push_back(r);
    return it->second;
  };
  for (const Match& m : matches) {
    uint32_t a = intern(m.query);
    links.push_back({a, intern(m.candidate)});
  }
  const Grouping grouping = group_links(static_cast<uint32_t>(refs.size()), links);
  std::vector<DuplicateGroup> groups(grouping.count);
  for (size_t i = 0; i < matches.size(); ++i) {
    // Each score starts at the DuplicateGroup default, and only a larger combined score replaces
    // it.
    double& best = groups[grouping.group_of[links[i].first]].score;
    double score = matches[i].scores.combined;
    if (score > best) best = score;  // false for NaN: it never replaces a number
  }
  // refs is in first-seen order, so members with equal file and start line keep that order through
  // the stable sort.
  for (uint32_t k = 0; k < refs.size(); ++k) groups[grouping.group_of[k]].units.push_back(refs[k]);
  for (DuplicateGroup& g : groups)
    std::stable_sort(g.units.begin(), g.units.end(), [](const UnitRef& x, const UnitRef& y) {
      int c = x.file.compare(y.file);
      return c != 0 ? c < 0 : x.start_line < y.start_line;
    });
  // Components are numbered by their lowest element, which is the first-interned unit. The stable
  // sort therefore leaves equal keys in the order of each group's first-seen unit.
  std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& x, const DuplicateGroup& y) {
    return total_order_key(x.score) > total_order_key(y.score);
  });
  return groups;
}

}  // namespace velmora
