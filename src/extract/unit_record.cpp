/*
 * Encodes one file's units into a byte record and decodes such a record back. encode_units writes
 * the unit body first while interning strings, then the string table, then a header whose checksum
 * covers table and body. decode_units checks the magic number, format, payload length and checksum
 * before reading anything else. It then reads the table as views into the record and rebuilds the
 * units through the bounds-checked Reader; any failure truncates the output back to its starting
 * size.
 */
#include "extract/unit_record.h"

#include <cstring>
#include <unordered_map>

#include <xxhash.h>

#include "extract/extract.h"

namespace velmora {
namespace {

constexpr uint32_t kMagic = 0x31525556;  // "VUR1"
// Magic, format, unit count, string count, payload length and checksum add up to 32 bytes; this is
// used only to reserve the output.
constexpr size_t kHeader = 4 + 8 + 4 + 4 + 4 + 8;

template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));  // the build targets little-endian machines only
  out.append(b, sizeof(T));
}

// Gives each distinct string an id equal to its position in `order`, which becomes its index in
// the written table; the views point into the units being encoded.
struct Interner {
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> order;
  uint32_t id(std::string_view s) {
    // A repeated string keeps its first id: for example, "a", "b", "a" get 0, 1, 0.
    auto [it, fresh] = ids.try_emplace(s, static_cast<uint32_t>(order.size()));
    if (fresh) order.push_back(s);
    return it->second;
  }
};

// Bounds-checked reading; the first overrun clears `ok` and every later read
// gives zeros.
struct Reader {
  const char* p;
  const char* end;
  bool ok = true;

  template <class T>
  T get() {
    T v{};
    if (!ok || static_cast<size_t>(end - p) < sizeof(T)) {
      ok = false;
      return v;
    }
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  // Whether `n` items of `size` bytes can still follow (so a damaged length
  // never makes a huge allocation).
  bool fits(uint64_t n, size_t size) {
    // Dividing the remaining bytes instead of multiplying n by size means a huge damaged n, such
    // as 2^62 items of 8 bytes, cannot overflow the check.
    if (ok && n <= static_cast<uint64_t>(end - p) / size) return true;
    ok = false;
    return false;
  }
};

// Copies the elements as raw bytes, so T must be trivially copyable; on failure `out` is left
// untouched and the reader stays failed.
template <class T>
void get_array(Reader& r, uint32_t n, std::vector<T>& out) {
  if (!r.fits(n, sizeof(T))) return;
  out.resize(n);
  if (n) std::memcpy(out.data(), r.p, n * sizeof(T));
  r.p += n * sizeof(T);
}

void get_pairs(Reader& r, uint32_t n, HashCounts& out) {
  // Each pair takes 12 bytes, a u64 hash followed by a u32 count, with no padding.
  if (!r.fits(n, 12)) return;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    // The hash is read into a variable first because argument evaluation order is unspecified; two
    // get calls inside one emplace_back could read the fields in either order.
    uint64_t h = r.get<uint64_t>();
    out.emplace_back(h, r.get<uint32_t>());
  }
}

void get_strings(Reader& r, uint32_t n, const std::vector<std::string_view>& table, std::vector<std::string>& out) {
  if (!r.fits(n, 4)) return;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = r.get<uint32_t>();
    // An out-of-range id marks the whole record as damaged.
    if (id >= table.size()) {
      r.ok = false;
      return;
    }
    out.emplace_back(table[id]);
  }
}

}  // namespace

std::string encode_units(const std::vector<Unit>& units, uint64_t format) {
  Interner strings;
  std::string body;
  for (const Unit& u : units) {
    put<uint32_t>(body, strings.id(u.name));
    put<uint32_t>(body, static_cast<uint32_t>(u.kind));
    put<uint32_t>(body, u.start_line);
    put<uint32_t>(body, u.end_line);
    put<uint32_t>(body, u.token_count);
    put<uint32_t>(body, u.boilerplate ? 1u : 0u);
    // These ten lengths must stay in the order that decode_units reads into n[0] to n[9].
    for (size_t n : {u.kgrams.size(), u.loose_kgrams.size(), u.stmt_hashes.size(), u.shape_hashes.size(),
                     u.shape_seq.size(), u.kinds.size(), u.literals.size(), u.api.size(), u.callees.size(),
                     u.name_words.size()})
      put<uint32_t>(body, static_cast<uint32_t>(n));
    for (uint64_t h : u.kgrams) put(body, h);
    for (uint64_t h : u.loose_kgrams) put(body, h);
    for (const auto* counts : {&u.stmt_hashes, &u.shape_hashes})
      for (auto [h, c] : *counts) {
        put(body, h);
        put(body, c);
      }
    for (uint64_t h : u.shape_seq) put(body, h);
    for (auto [id, c] : u.kinds) {
      put<uint16_t>(body, id);
      put<uint32_t>(body, c);
    }
    for (const auto* set : {&u.literals, &u.api, &u.callees, &u.name_words})
      for (const std::string& s : *set) put<uint32_t>(body, strings.id(s));
  }
  std::string table;
  for (std::string_view s : strings.order) {
    put<uint32_t>(table, static_cast<uint32_t>(s.size()));
    table.append(s);
  }
  std::string out;
  out.reserve(kHeader + table.size() + body.size());
  put<uint32_t>(out, kMagic);
  put<uint64_t>(out, format);
  put<uint32_t>(out, static_cast<uint32_t>(units.size()));
  put<uint32_t>(out, static_cast<uint32_t>(strings.order.size()));
  put<uint32_t>(out, static_cast<uint32_t>(table.size() + body.size()));
  // Hashing table then body in streaming mode gives the same value as the one-shot XXH3_64bits
  // over the concatenated payload that decode_units computes.
  XXH3_state_t* st = XXH3_createState();
  XXH3_64bits_reset(st);
  XXH3_64bits_update(st, table.data(), table.size());
  XXH3_64bits_update(st, body.data(), body.size());
  put<uint64_t>(out, XXH3_64bits_digest(st));
  XXH3_freeState(st);
  out += table;
  out += body;
  return out;
}

bool decode_units(std::string_view record, uint64_t format, std::string_view file, Lang lang,
                  std::vector<Unit>& out) {
  Reader r{record.data(), record.data() + record.size()};
  // The format check refuses records written under another record version or other grammars.
  if (r.get<uint32_t>() != kMagic || r.get<uint64_t>() != format) return false;
  const uint32_t count = r.get<uint32_t>();
  const uint32_t nstrings = r.get<uint32_t>();
  const uint32_t length = r.get<uint32_t>();
  const uint64_t sum = r.get<uint64_t>();
  // r.ok is checked first, so a truncated header is refused before hashing; the length must equal
  // exactly the bytes left after the header.
  if (!r.ok || length != static_cast<size_t>(r.end - r.p) || XXH3_64bits(r.p, length) != sum) return false;

  std::vector<std::string_view> table;
  if (!r.fits(nstrings, 4)) return false;
  table.reserve(nstrings);
  for (uint32_t i = 0; i < nstrings && r.ok; ++i) {
    uint32_t n = r.get<uint32_t>();
    if (!r.fits(n, 1)) return false;
    // These views point into `record`; they are copied into owned strings before decode_units
    // returns.
    table.emplace_back(r.p, n);
    r.p += n;
  }

  const bool test_path = is_test_path(file);
  // `out` may already hold units; `before` marks where to cut back if this record fails.
  const size_t before = out.size();
  // Each unit's fixed part is sixteen u32 fields, 64 bytes; when fits fails it clears r.ok, so an
  // impossible count skips the loop and the record is refused.
  if (r.fits(count, 64)) out.reserve(before + count);
  for (uint32_t k = 0; k < count && r.ok; ++k) {
    Unit u;
    uint32_t name = r.get<uint32_t>(), kind = r.get<uint32_t>();
    u.start_line = r.get<uint32_t>();
    u.end_line = r.get<uint32_t>();
    u.token_count = r.get<uint32_t>();
    uint32_t flags = r.get<uint32_t>();
    uint32_t n[10];
    for (uint32_t& x : n) x = r.get<uint32_t>();
    // Checking end_line >= start_line keeps the line count at 399 from wrapping; breaking leaves
    // the count short, which is refused at the end.
    if (!r.ok || name >= table.size() || kind > static_cast<uint32_t>(UnitKind::File) || u.end_line < u.start_line)
      break;
    get_array(r, n[0], u.kgrams);
    get_array(r, n[1], u.loose_kgrams);
    get_pairs(r, n[2], u.stmt_hashes);
    get_pairs(r, n[3], u.shape_hashes);
    get_array(r, n[4], u.shape_seq);
    if (r.fits(n[5], 6)) {
      u.kinds.reserve(n[5]);
      for (uint32_t i = 0; i < n[5]; ++i) {
        // The u16 id is read separately for the same evaluation-order reason as in get_pairs.
        KindId id = r.get<uint16_t>();
        u.kinds.emplace_back(id, r.get<uint32_t>());
      }
    }
    get_strings(r, n[6], table, u.literals);
    get_strings(r, n[7], table, u.api);
    get_strings(r, n[8], table, u.callees);
    get_strings(r, n[9], table, u.name_words);
    u.file = std::string(file);
    u.name = std::string(table[name]);
    u.kind = static_cast<UnitKind>(kind);
    u.lang = lang;
    u.lines = u.end_line - u.start_line + 1;
    u.boilerplate = flags & 1u;
    u.is_test = test_path || is_test_name(u.name);
    out.push_back(std::move(u));
  }
  // All bytes must be consumed and exactly `count` units built; otherwise any partly appended
  // units are dropped.
  if (!r.ok || r.p != r.end || out.size() - before != count) {
    out.resize(before);
    return false;
  }
  return true;
}

}  // namespace velmora
