// JSON output. Documents are built as ordered_json (keys keep insertion order)
// and written by pretty_json: two-space indentation, ": " between key and
// value, "[]" and "{}" for empty containers, non-ASCII text as is, and every
// floating-point number in its shortest round-trip form with a decimal point
// or exponent (0.0, 1.0, 0.25).
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "match/corpus.h"
#include "match/scoring.h"
#include "report/grouping.h"

namespace velmora {

using ojson = nlohmann::ordered_json;

std::string pretty_json(const ojson& value);

ojson to_json(const Scores& s);
ojson to_json(const UnitRef& r);
ojson to_json(const Match& m);
ojson to_json(const DuplicateGroup& g);

}  // namespace velmora
