// A tool's arguments, declared once: the same table gives the JSON Schema the
// client sees and the check the server applies before the tool runs, so the
// two cannot drift. After a successful check the values can be read with
// their declared types.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mcp/server.h"

namespace velmora::mcp {

enum class ArgType {
  Text,    // a string (one of `choices` when given)
  Texts,   // an array of strings
  Number,  // a finite number
  Count,   // an integer from 0 to `max`
  Flag,    // true or false
};

struct ArgSpec {
  std::string name;
  ArgType type = ArgType::Text;
  std::string description;
  bool required = false;
  std::vector<std::string> choices = {};
  uint64_t max = UINT64_MAX;
};

// The input schema: an object with these properties, no others.
json schema_of(const std::vector<ArgSpec>& specs);

// Nothing when `arguments` fits the specs; else one message naming the first
// argument that does not (unknown, missing, wrong type, out of range).
std::optional<std::string> check_arguments(const json& arguments, const std::vector<ArgSpec>& specs);

}  // namespace velmora::mcp
