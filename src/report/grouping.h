// Grouping of similar units: connected components of the pairs found, by
// union-find, and the duplicate groups `scan` prints.
//
// Components are numbered in order of their lowest element, so the numbering
// depends only on which elements are linked, never on the order of the links
// or on hashing.
#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "match/corpus.h"

namespace velmora {

using Link = std::pair<uint32_t, uint32_t>;  // two elements found alike

struct Grouping {
  std::vector<uint32_t> group_of;  // per element, its component's number
  uint32_t count = 0;              // number of components
};

// The components of elements 0..n-1 joined by `links` (each element below n);
// an element without a link is a component of its own.
Grouping group_links(uint32_t n, std::span<const Link> links);

// A duplicate group of `scan`: members sorted by file then start line, and
// the best combined score of the pairs that joined them.
struct DuplicateGroup {
  double score = 0;
  std::vector<UnitRef> units;
};

// Joins the units of the matches (known by unit_key: the first UnitRef seen
// for a key stands for it) into groups, best score first; equal scores keep
// the order of the groups' first units. A NaN score never counts as best.
std::vector<DuplicateGroup> duplicate_groups(const std::vector<Match>& matches);

}  // namespace velmora
