// Fragments: copied regions of the whole-file token streams
// (extract/file_tokens.h), found by a token-window pass instead of by units,
// so that copied blocks inside functions, type declarations and anonymous
// callbacks are found too.
//
// Method: every window of `kSeedTokens` tokens gets a rolling hash; each file
// keeps the windows that winnowing selects (the smallest hash of every run of
// `min_tokens - kSeedTokens + 1` consecutive windows, so any region of
// `min_tokens` equal tokens selects the same window in both copies). Selected
// windows are sorted by hash; within one hash every occurrence is paired with
// the first one (occurrences in file, position order), and each pair is
// extended token by token to its maximal equal region. Pairs on one diagonal
// (same two files, same offset) are extended once. Time is linear in the
// corpus plus the regions found.
//
// A region never pairs with an overlapping window of itself (a list shifted
// by a line): two regions of one file that overlap are cut at their offset,
// and dropped when that leaves fewer than `min_tokens`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "extract/file_tokens.h"
#include "match/corpus.h"

namespace velmora {

inline constexpr uint32_t kSeedTokens = 30;

struct FragmentParams {
  uint32_t min_lines = 10;   // lines holding code, on both sides
  uint32_t min_tokens = 50;  // at least kSeedTokens
};

// A region of one file: tokens [first, end) of streams[file].
struct Region {
  uint32_t file = 0;
  uint32_t first = 0, end = 0;
  uint32_t start_line = 0, end_line = 0;  // 1-based, inclusive
  uint32_t lines = 0;                     // lines holding its tokens (comments and blanks not counted)
};

// The lines holding tokens [first, end) of a stream.
uint32_t code_lines(const std::vector<uint32_t>& lines, uint32_t first, uint32_t end);

// Two regions with equal normalised tokens; `a` comes first in (file,
// position) order.
struct FragmentPair {
  Region a, b;
  uint32_t tokens = 0;
};

// Every maximal copied region pair of at least `min_tokens` tokens and
// `min_lines` lines of code on each side, sorted by (a.file, a.first, b.file,
// b.first).
std::vector<FragmentPair> find_fragments(const std::vector<FileTokens>& streams, const FragmentParams& params);

// Drops the fragments that reported unit pairs already explain: a fragment
// stays only when some run of its token pairs, at least `min_tokens` long and
// on `min_lines` lines of code on each side, lies outside every matched pair of units
// (token i of `a` in one unit and token i of `b` in the other).
void drop_explained(std::vector<FragmentPair>& fragments, const std::vector<FileTokens>& streams,
                    const std::vector<Match>& matches, const FragmentParams& params);

}  // namespace velmora
