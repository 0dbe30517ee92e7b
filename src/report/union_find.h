// Union-find lookup with path compression, shared by the scan grouping and the
// review grouping. Unions are plain `parent[find(a)] = find(b)`, unbalanced.
#pragma once
#include <cstdint>
#include <vector>

namespace velmora {

inline uint32_t uf_find(std::vector<uint32_t>& parent, uint32_t i) {
  uint32_t root = i;
  while (parent[root] != root) root = parent[root];
  while (parent[i] != root) {  // iterative form of the recursive compression
    uint32_t next = parent[i];
    parent[i] = root;
    i = next;
  }
  return root;
}

}  // namespace velmora
