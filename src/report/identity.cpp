/*
 * Derives the SipHash-1-3 hashes kept for units and groups. content_digest hashes a unit's
 * normalised code. unit_identities first counts units per file, kind and name, then mixes the
 * digest into the located hash only for names that repeat. set_identity sorts its members, so a
 * set's hash does not depend on their order.
 */
#include "report/identity.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "extract/fingerprint.h"

namespace velmora {

uint64_t content_digest(const Unit& u) {
  SipHasher13 h;
  h.write_u64(u.token_count);
  // Each sequence is preceded by its length, so k-gram and statement values cannot shift across
  // the boundary to give two different units one input.
  h.write_u64(u.kgrams.size());
  for (uint64_t k : u.kgrams) h.write_u64(k);
  h.write_u64(u.stmt_hashes.size());
  for (const auto& [hash, count] : u.stmt_hashes) {
    h.write_u64(hash);
    h.write_u64(count);
  }
  return h.finish();
}

std::vector<UnitIdentity> unit_identities(const std::vector<Unit>& units) {
  using Key = std::tuple<std::string_view, UnitKind, std::string_view>;
  std::map<Key, uint32_t> same_name;
  for (const Unit& u : units) ++same_name[Key{u.file, u.kind, u.name}];

  std::vector<UnitIdentity> out;
  out.reserve(units.size());
  for (const Unit& u : units) {
    uint64_t digest = content_digest(u);
    bool repeated = same_name[Key{u.file, u.kind, u.name}] > 1;
    SipHasher13 located;
    located.write_item(u.file);
    located.write_item(unit_kind_name(u.kind));
    located.write_item(u.name);
    if (repeated) located.write_u64(digest);
    SipHasher13 content;
    content.write_item(unit_kind_name(u.kind));
    content.write_item(u.name);
    content.write_u64(digest);
    out.push_back({located.finish(), content.finish()});
  }
  return out;
}

uint64_t set_identity(std::vector<uint64_t> members) {
  std::sort(members.begin(), members.end());
  SipHasher13 h;
  h.write_u64(members.size());
  for (uint64_t m : members) h.write_u64(m);
  return h.finish();
}

std::string identity_hex(uint64_t id) { return fmt::format("{:016x}", id); }

}  // namespace velmora
