// The generic similarity measures that pair scoring applies to unit features:
// multiset Dice over sorted (key, count) vectors, the LCS ratio of two
// sequences and the cosine of two count vectors. Each returns a value in
// [0, 1], 0.0 when an input is empty, and is symmetric in its arguments.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

// 2 × Σ min(count) / (Σ a + Σ b) over two multisets stored as vectors of
// (key, count) sorted by key without repeated keys.
template <class K>
double multiset_dice(const std::vector<std::pair<K, uint32_t>>& a,
                     const std::vector<std::pair<K, uint32_t>>& b) {
  uint64_t sa = 0, sb = 0;
  for (const auto& e : a) sa += e.second;
  for (const auto& e : b) sb += e.second;
  if (sa + sb == 0 || a.empty() || b.empty()) return 0.0;
  uint64_t shared = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].first < b[j].first) ++i;
    else if (b[j].first < a[i].first) ++j;
    else {
      shared += std::min(a[i].second, b[j].second);
      ++i, ++j;
    }
  }
  return 2.0 * static_cast<double>(shared) / static_cast<double>(sa + sb);
}

// Length of the longest common subsequence; the two DP rows come from a
// per-thread scratch buffer, so repeated calls do not allocate.
size_t lcs_length(std::span<const uint64_t> a, std::span<const uint64_t> b);

// 2 × lcs / (len a + len b); 0.0 when either sequence is empty.
inline double lcs_ratio(std::span<const uint64_t> a, std::span<const uint64_t> b) {
  if (a.empty() || b.empty()) return 0.0;
  return 2.0 * static_cast<double>(lcs_length(a, b)) / static_cast<double>(a.size() + b.size());
}

// dot / (|b| × |a|) of two count vectors sorted by key; the products and
// squares are summed in key order, so equal inputs give equal bits.
template <class K>
double cosine(const std::vector<std::pair<K, uint32_t>>& a,
              const std::vector<std::pair<K, uint32_t>>& b) {
  double dot = 0, na = 0, nb = 0;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].first < b[j].first) ++i;
    else if (b[j].first < a[i].first) ++j;
    else {
      dot += static_cast<double>(a[i].second) * static_cast<double>(b[j].second);
      ++i, ++j;
    }
  }
  for (const auto& e : a) na += static_cast<double>(e.second) * static_cast<double>(e.second);
  for (const auto& e : b) nb += static_cast<double>(e.second) * static_cast<double>(e.second);
  if (na == 0 || nb == 0) return 0.0;
  return dot / (std::sqrt(nb) * std::sqrt(na));
}

}  // namespace velmora
