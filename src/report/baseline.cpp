/*
 * Builds, writes, reads and applies the baseline of accepted pairs. index_identities records each
 * unit's identity under its unit key, and baseline_of turns matches into entries whose sides carry
 * those identities. baseline_text writes the entries as JSON; parse_baseline and read_baseline
 * read them back, checking the format version and the shape of every pair. drop_known_pairs
 * removes the matches whose two units can claim both sides of an entry. identity_of and claims
 * both consult an IdentityIndex, so the index built for a run is what decides both the entries
 * written and the matches dropped.
 */
#include "report/baseline.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

#include "base/text.h"
#include "report/json_forms.h"

namespace velmora {
namespace {

// parse_baseline accepts only this value and baseline_text writes it, so changing it makes every
// existing baseline file fail to read.
constexpr int kFormatVersion = 1;

// One ordering key serves two jobs: it orders the two sides inside an entry, and the entries in
// the list. Both identities come last, so sides with equal file, kind and name still have a fixed
// order.
auto side_order(const BaselineSide& s) { return std::tie(s.file, s.kind, s.name, s.id.located, s.id.content); }

// Compares side a first, then side b, as one tuple.
bool entry_less(const BaselineEntry& x, const BaselineEntry& y) {
  return std::tuple_cat(side_order(x.a), side_order(x.b)) < std::tuple_cat(side_order(y.a), side_order(y.b));
}

// Derived from entry_less, so std::unique drops exactly the neighbours that the sort made equal.
bool entry_same(const BaselineEntry& x, const BaselineEntry& y) { return !entry_less(x, y) && !entry_less(y, x); }

// A unit missing from the index gets the default UnitIdentity that identity_of returns.
BaselineSide side_of(const UnitRef& r, const IdentityIndex& index) {
  return {r.file, std::string(unit_kind_name(r.kind)), r.name, identity_of(index, r)};
}

// Identities are written through identity_hex, and parse_hex reads back only 16-digit strings, so
// the two must agree on width.
ojson side_json(const BaselineSide& s) {
  ojson j;
  j["file"] = s.file;
  j["kind"] = s.kind;
  j["name"] = s.name;
  j["located"] = identity_hex(s.id.located);
  j["content"] = identity_hex(s.id.content);
  return j;
}

// The value is rejected unless it is a string of exactly 16 characters that from_chars consumes
// entirely in base 16. For example, "ff" fails the length check, and a 16-character string
// containing a 'g' stops early and fails the end check.
bool parse_hex(const ojson& v, uint64_t& out) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  if (s.size() != 16) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
  return ec == std::errc() && end == s.data() + s.size();
}

// On failure `s` may already hold some of the fields; parse_baseline discards the whole entry in
// that case.
bool parse_side(const ojson& j, BaselineSide& s) {
  if (!j.is_object()) return false;
  for (const char* key : {"file", "kind", "name"})
    if (!j.contains(key) || !j[key].is_string()) return false;
  s.file = j["file"].get<std::string>();
  s.kind = j["kind"].get<std::string>();
  s.name = j["name"].get<std::string>();
  return j.contains("located") && j.contains("content") && parse_hex(j["located"], s.id.located) &&
         parse_hex(j["content"], s.id.content);
}

// Whether unit `u` may stand for the entry side `s`: the same located
// identity, or the same content when the side's own unit is gone (a rename).
bool claims(const UnitIdentity& u, const BaselineSide& s, const IdentityIndex& index) {
  // For example, a side stored with located L1 and content C1 is claimed by a unit with located L2
  // and content C1 only if no unit of the run has located identity L1.
  if (u.located == s.id.located) return true;
  return u.content == s.id.content && !index.located.contains(s.id.located);
}

}  // namespace

// The ids vector is read in step with units. try_emplace keeps the first unit of a repeated key.
// The located set still receives the identity of every unit, including later units that share a
// key.
IdentityIndex index_identities(const std::vector<Unit>& units) {
  IdentityIndex index;
  std::vector<UnitIdentity> ids = unit_identities(units);
  index.by_key.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    index.by_key.try_emplace(unit_key(unit_ref(units[i])), ids[i]);
    index.located.insert(ids[i].located);
  }
  return index;
}

UnitIdentity identity_of(const IdentityIndex& index, const UnitRef& r) {
  auto it = index.by_key.find(unit_key(r));
  return it == index.by_key.end() ? UnitIdentity{} : it->second;
}

// After the swap, side a is the smaller side by side_order. A pair found as X→Y and as Y→X
// therefore gives the same entry, and unique keeps only one of them.
Baseline baseline_of(const std::vector<Match>& matches, const IdentityIndex& index) {
  Baseline b;
  b.entries.reserve(matches.size());
  for (const Match& m : matches) {
    BaselineEntry e{side_of(m.query, index), side_of(m.candidate, index)};
    if (side_order(e.b) < side_order(e.a)) std::swap(e.a, e.b);
    b.entries.push_back(std::move(e));
  }
  std::sort(b.entries.begin(), b.entries.end(), entry_less);
  b.entries.erase(std::unique(b.entries.begin(), b.entries.end(), entry_same), b.entries.end());
  return b;
}

// ojson keeps insertion order, so the keys always appear as version, tool, pairs. With the sorted
// entries, this gives identical text for an identical baseline.
std::string baseline_text(const Baseline& b) {
  ojson doc;
  doc["version"] = kFormatVersion;
  doc["tool"] = "velmora";
  ojson pairs = ojson::array();
  for (const BaselineEntry& e : b.entries) {
    ojson p;
    p["a"] = side_json(e.a);
    p["b"] = side_json(e.b);
    pairs.push_back(std::move(p));
  }
  doc["pairs"] = std::move(pairs);
  return pretty_json(doc) + "\n";
}

// Parsing with exceptions off returns a discarded value instead of throwing. The version must
// equal the integer kFormatVersion, so a string "1" is rejected. Pairs are numbered from 1 in
// error messages. Entries are kept in file order and are not re-sorted or deduplicated.
Result<Baseline> parse_baseline(std::string_view text) {
  auto fail = [](std::string why) { return Result<Baseline>::fail({std::move(why), {}}); };
  ojson doc = ojson::parse(text, nullptr, false);
  if (doc.is_discarded()) return fail("not valid JSON");
  if (!doc.is_object() || !doc.contains("version")) return fail("no format version");
  if (doc["version"] != kFormatVersion)
    return fail("format version " + doc["version"].dump() + " is not supported (this velmora reads version " +
                std::to_string(kFormatVersion) + ")");
  if (!doc.contains("pairs") || !doc["pairs"].is_array()) return fail("no \"pairs\" list");
  Baseline b;
  const ojson& pairs = doc["pairs"];
  for (size_t i = 0; i < pairs.size(); ++i) {
    BaselineEntry e;
    const ojson& p = pairs[i];
    if (!p.is_object() || !p.contains("a") || !p.contains("b") || !parse_side(p["a"], e.a) ||
        !parse_side(p["b"], e.b))
      return fail("pair " + std::to_string(i + 1) +
                  " needs sides \"a\" and \"b\" with file, kind, name and 16-digit hex located and content");
    b.entries.push_back(std::move(e));
  }
  return Result<Baseline>::ok(std::move(b));
}

// A read failure keeps the reader's causes; a parse failure becomes the single cause under the
// same heading naming the path.
Result<Baseline> read_baseline(const std::string& path) {
  auto text = read_file_utf8(path);
  if (!text.is_ok()) return Result<Baseline>::fail({"reading baseline " + path, text.error.causes});
  auto b = parse_baseline(*text.value);
  if (!b.is_ok()) return Result<Baseline>::fail({"reading baseline " + path, {b.error.message}});
  return b;
}

// Returns the count of distinct unordered unit-key pairs that were removed, not the count of
// removed matches.
size_t drop_known_pairs(std::vector<Match>& matches, const Baseline& b, const IdentityIndex& index) {
  // Entries by each side's located and content identity: a unit finds the
  // entries it may stand in, then the other side is checked.
  std::unordered_multimap<uint64_t, uint32_t> by_id;
  // When content equals located, one key is enough; a second emplace would only make the later
  // scan visit the same entry twice.
  for (uint32_t i = 0; i < b.entries.size(); ++i)
    for (const BaselineSide* s : {&b.entries[i].a, &b.entries[i].b}) {
      by_id.emplace(s->id.located, i);
      if (s->id.content != s->id.located) by_id.emplace(s->id.content, i);
    }
  auto known = [&](const Match& m) {
    UnitIdentity q = identity_of(index, m.query), c = identity_of(index, m.candidate);
    // An entry reachable through both of the query's identities is checked twice; this is
    // harmless, because the first success returns.
    for (uint64_t key : {q.located, q.content}) {
      auto [from, to] = by_id.equal_range(key);
      for (auto it = from; it != to; ++it) {
        const BaselineEntry& e = b.entries[it->second];
        // Both orientations are tried, because the query may stand for either side of the stored
        // entry.
        if ((claims(q, e.a, index) && claims(c, e.b, index)) || (claims(q, e.b, index) && claims(c, e.a, index)))
          return true;
      }
    }
    return false;
  };
  // Counted as pairs: a search may find one pair from both sides.
  std::set<std::pair<std::string, std::string>> hidden;
  std::erase_if(matches, [&](const Match& m) {
    if (!known(m)) return false;
    std::string a = unit_key(m.query), b = unit_key(m.candidate);
    // Keys are ordered as min then max, so A→B and B→A fill a single slot. erase_if keeps the
    // survivors in their original order.
    hidden.emplace(std::min(a, b), std::max(a, b));
    return true;
  });
  return hidden.size();
}

}  // namespace velmora
