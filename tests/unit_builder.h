// Hand-built units for the scoring and search tests.
#pragma once
#include <string>

#include "extract/unit.h"

namespace velmora::test {

// A 20-line Python function with 50 tokens and no features.
inline Unit make_unit(const std::string& file, uint32_t start_line, const std::string& name = "f") {
  Unit u;
  u.file = file;
  u.name = name;
  u.kind = UnitKind::Function;
  u.start_line = start_line;
  u.end_line = start_line + 19;
  u.lines = 20;
  u.token_count = 50;
  return u;
}

// The sorted set {from, from+1, ..., to-1}.
inline std::vector<uint64_t> range_set(uint64_t from, uint64_t to) {
  std::vector<uint64_t> v;
  for (uint64_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

}  // namespace velmora::test
