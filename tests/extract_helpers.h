// Helpers for the extraction tests: units of a source text and readable
// token streams.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract.h"

namespace velmora::test {

inline std::vector<Unit> units_of(Lang lang, std::string_view src, std::string_view file = "m") {
  return extract_units(file, lang, src, true);
}

inline std::string joined(const std::vector<std::string_view>& toks) {
  std::string s;
  for (auto t : toks) {
    if (!s.empty()) s += ' ';
    s += t;
  }
  return s;
}

// The token stream of the first unit, space separated ("<no unit>" if none).
inline std::string tokens_of(Lang lang, std::string_view src) {
  auto us = units_of(lang, src);
  return us.empty() ? "<no unit>" : joined(us.front().tokens);
}

}  // namespace velmora::test
