// The rules a candidate pair must pass besides the combined threshold and
// the minimum name similarity, in one place for the scoring of a pair and for
// the candidate search that prunes by them.
//
// A pair is ordinary when both units have at least `min_lines` lines and
// kOrdinaryMinTokens tokens and neither is a module-level value. A pair that
// is not ordinary needs names alike (kAlikeName); such a pair, or one with a
// test on either side, needs structure near-identical (kNearIdentical).
// Comparisons are written `!(x >= bound)` where they reject, so a NaN score
// never passes.
#pragma once
#include <algorithm>
#include <cstdint>

#include "extract/unit.h"

namespace velmora {

inline constexpr uint32_t kOrdinaryMinTokens = 20;
inline constexpr double kAlikeName = 0.8;
inline constexpr double kNearIdentical = 0.95;

// Too short for the ordinary rules (under kOrdinaryMinTokens tokens), or a
// module-level value.
inline bool short_or_value(const Unit& u) { return u.token_count < kOrdinaryMinTokens || u.kind == UnitKind::Value; }

// What the rules read of one side of a pair.
struct PairSide {
  uint32_t lines = 0;
  bool short_or_value = false;
  bool is_test = false;
};

inline PairSide pair_side(const Unit& u) { return {u.lines, short_or_value(u), u.is_test}; }

// The side that makes no rule stricter: pairing a unit with it gives the
// rules that hold for every pair of that unit.
inline constexpr PairSide kLenientSide{UINT32_MAX, false, false};

// The extra gates of one pair.
struct PairGate {
  bool near_identical = false;  // structure must be >= kNearIdentical
  bool alike_names = false;     // name similarity must be >= kAlikeName
};

inline PairGate pair_gate(PairSide a, PairSide b, uint32_t min_lines) {
  const bool ordinary = std::min(a.lines, b.lines) >= min_lines && !a.short_or_value && !b.short_or_value;
  return {!ordinary || a.is_test || b.is_test, !ordinary};
}

}  // namespace velmora
