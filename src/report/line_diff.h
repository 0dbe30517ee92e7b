// Line diff for the review report: the shortest edit script between two line
// lists, its operations as runs, the share of unchanged lines, and the
// grouping of operations into hunks with context.
//
// The script comes from Myers' linear-space search (common head and tail
// stripped, then split at the middle snake, recursively). Among scripts of
// equal length the choice is then made canonical: every deleted, then every
// inserted block slides up and down over equal lines, merging with the blocks
// it meets, and ends as low as it can go. Deletions and insertions between two
// unchanged runs form one replacement (removed lines listed first).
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
