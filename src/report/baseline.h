// The baseline: the duplicate pairs a team has accepted, so that a CI gate
// fails only on new ones.
//
// What a pair is remembered by. Each side is a unit's stable identity
// (report/identity.h): `located` (display file, kind, name, plus the content
// digest only when that name repeats in the file) and `content` (kind, name,
// content digest, no file). No line numbers are stored, so
//   - a pair stays known when its units move to other lines, when other code
//     changes, when the file is reformatted (the digest is over normalised
//     tokens) and even when one of its units is edited (its located identity
//     keeps only file, kind and name);
//   - a new copy is a new unit with an identity no entry holds, so every pair
//     it forms is new;
//   - a renamed or moved file: an entry side whose `located` identity no
//     longer exists in the current tree may be claimed by a unit with the same
//     `content` identity. A pure rename (same kind, name and normalised code)
//     therefore stays known; a rename combined with an edit of the unit is
//     new. A side whose unit still exists can never be claimed by content, so
//     a fresh copy of a known unit is not mistaken for it.
//
// The file is JSON written for review diffs: a format version, then one entry
// per pair, each side with its readable file, kind and name and the two
// identities in hex; sides ordered within an entry, entries sorted, no
// duplicates.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "match/corpus.h"
#include "report/identity.h"

namespace velmora {

struct BaselineSide {
  std::string file;
  std::string kind;
  std::string name;
  UnitIdentity id;
};

struct BaselineEntry {
  BaselineSide a, b;
};

struct Baseline {
  std::vector<BaselineEntry> entries;
};

// The identities of one run's units, found by a match side's unit key
// ("file:start_line"; the first unit of a key wins, as in grouping).
struct IdentityIndex {
  std::unordered_map<std::string, UnitIdentity> by_key;
  std::unordered_set<uint64_t> located;  // every located identity of the run
};

// Pass every unit of the run (identities depend on the other units of a file).
IdentityIndex index_identities(const std::vector<Unit>& units);

// The identity of a match side; zeros when the unit is not in the index.
UnitIdentity identity_of(const IdentityIndex& index, const UnitRef& r);

// The entries of `matches`, sorted and without duplicates.
Baseline baseline_of(const std::vector<Match>& matches, const IdentityIndex& index);

// The file text (pretty JSON and a final newline).
std::string baseline_text(const Baseline& b);

// Reads a baseline file; errors name the file and say what is wrong.
Result<Baseline> read_baseline(const std::string& path);
Result<Baseline> parse_baseline(std::string_view text);

// Removes the matches the baseline knows (rules above); the survivors keep
// their order. Returns how many pairs were removed (a pair found from both
// sides counts once).
size_t drop_known_pairs(std::vector<Match>& matches, const Baseline& b, const IdentityIndex& index);

}  // namespace velmora
