// Stable identities of units and groups: what a baseline remembers, what a
// SARIF fingerprint and a review group id are made of.
//
// A unit's identity must survive what does not change the code: lines moving
// when code above is edited, other units changing, reformatting. So it is
// built from the unit's display file, kind and name, never its lines. When
// one file holds several units of one kind and name (overload stubs, nested
// helpers of the same name, module values bound twice), each of them also
// takes its content digest (normalised tokens, which ignore layout), so the
// copies tell apart while a lone unit keeps its identity through edits.
//
// `content` leaves the file out: it lets a caller recognise a unit whose file
// was renamed or moved (same kind, name and normalised code).
//
// Identities are 64-bit SipHash-1-3 values, printed as 16 lower-case hex digits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "extract/unit.h"

namespace velmora {

struct UnitIdentity {
  uint64_t located = 0;  // file, kind, name (+ content digest when the name repeats in the file)
  uint64_t content = 0;  // kind, name and content digest: the same across a file rename
};

// The digest of a unit's normalised code: token count, 4-gram set, statement multiset.
uint64_t content_digest(const Unit& u);

// One identity per unit, in the order given; units of the same file, kind and
// name are found among `units` themselves, so pass every unit of each file.
std::vector<UnitIdentity> unit_identities(const std::vector<Unit>& units);

// An order-independent identity of a set of units (a pair, a group): the
// members' `located` values sorted, then hashed.
uint64_t set_identity(std::vector<uint64_t> members);

std::string identity_hex(uint64_t id);

}  // namespace velmora
