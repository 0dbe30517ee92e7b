// The cached form of one file's units: a compact little-endian byte record
// that loads with one allocation per kept vector.
//
// What depends on the file's path is not in the record: the display name
// (`Unit::file`) and the test flag (`Unit::is_test`, which follows the path)
// are set again by `decode_units` from the path the file is loaded under, and
// the language comes from the cache key. Token streams are never kept.
//
// Layout, little-endian, fields u32 unless said: header (magic "VUR1",
// format u64, unit count, string count, payload length, XXH3-64 of the
// payload u64), then the payload: the
// interned strings (length u32 + bytes each, in first-use order), then per
// unit: name (string id), kind, start line, end line, token count, flags
// (bit 0 boilerplate), ten array lengths, then the arrays themselves (kgrams,
// loose kgrams, statement and shape counts as hash + count, shape sequence,
// kind counts as id u16 + count u32, literal, api, callee and name-word
// string ids). Any record that does not read back exactly is refused whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/unit.h"

namespace velmora {

// The record of `units` (all from one file) under extraction format `format`.
std::string encode_units(const std::vector<Unit>& units, uint64_t format);

// Appends the units of `record` to `out`, with `file` as their display name,
// `lang` as their language and the test flag computed from `file`; false (and
// `out` unchanged) when the record is damaged, cut short or of another format.
bool decode_units(std::string_view record, uint64_t format, std::string_view file, Lang lang,
                  std::vector<Unit>& out);

}  // namespace velmora
