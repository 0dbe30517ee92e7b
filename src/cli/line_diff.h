// Line diff for the review report: the shortest edit script between two line
// lists (Myers' greedy forward search), its operations as runs, the share of
// unchanged lines, and the grouping of operations into hunks with context.
//
// Ties between edit scripts of equal length are broken the classic way: when
// two paths reach the same point, the one ending in an insertion wins, so
// within a changed block deletions come before insertions.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora {

enum class DiffTag { Equal, Delete, Insert, Replace };

// One run of the edit script. Equal: old_len == new_len lines unchanged;
// Delete: old lines only (new_len 0); Insert: new lines only (old_len 0);
// Replace: a deletion directly followed by an insertion.
struct DiffOp {
  DiffTag tag = DiffTag::Equal;
  size_t old_index = 0;
  size_t old_len = 0;
  size_t new_index = 0;
  size_t new_len = 0;

  bool operator==(const DiffOp&) const = default;
};

std::vector<DiffOp> diff_lines(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines);

// 2 × unchanged lines / (old + new lines), in single precision; 1 when both
// sides are empty.
float diff_ratio(const std::vector<DiffOp>& ops, size_t old_count, size_t new_count);

// Hunks with `context` unchanged lines around each change, as unified diffs
// group them: leading and trailing unchanged runs are cut to the context, an
// unchanged run longer than twice the context splits two hunks, and a last
// hunk without changes is dropped.
std::vector<std::vector<DiffOp>> group_hunks(std::vector<DiffOp> ops, size_t context);

}  // namespace velmora
