// Hand-built unit references and matches for the grouping and output tests.
#pragma once
#include <string>
#include <utility>

#include "match/corpus.h"

namespace velmora::test {

// A function spanning start..end (start + 9 when end is 0).
inline UnitRef make_ref(const std::string& file, uint32_t start, const std::string& name, uint32_t end = 0) {
  return {file, name, UnitKind::Function, start, end ? end : start + 9};
}

// A match of q to c with only the combined score set.
inline Match make_match(UnitRef q, UnitRef c, double combined) {
  Match m;
  m.query = std::move(q);
  m.candidate = std::move(c);
  m.scores.combined = combined;
  return m;
}

}  // namespace velmora::test
