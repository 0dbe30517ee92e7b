/*
 * Turns one list of ArgSpec into both the JSON Schema a tool advertises and the check applied to
 * the arguments it receives. schema_of maps each spec to a property with its type, item type,
 * bounds, enum and description. check_arguments walks the received object, finds the spec of each
 * key and hands the value to check_one, then looks for missing required names. Failures come back
 * as message text, not exceptions.
 */
#include "mcp/arguments.h"

#include <cmath>

namespace velmora::mcp {
namespace {

const char* json_type(ArgType t) {
  switch (t) {
    case ArgType::Text: return "string";
    case ArgType::Texts: return "array";
    case ArgType::Number: return "number";
    case ArgType::Count: return "integer";
    case ArgType::Flag: return "boolean";
  }
  return "string";
}

std::optional<std::string> check_one(const ArgSpec& spec, const json& v) {
  // The value is dumped compactly with invalid UTF-8 replaced, so the message stays printable.
  auto wrong = [&](const std::string& what) {
    return "argument `" + spec.name + "` must be " + what + ", got " + v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  switch (spec.type) {
    case ArgType::Text:
      if (!v.is_string()) return wrong("a string");
      // With no choices, any string passes.
      if (!spec.choices.empty()) {
        for (const std::string& c : spec.choices)
          if (v.get<std::string>() == c) return std::nullopt;
        std::string list;
        for (const std::string& c : spec.choices) list += (list.empty() ? "" : ", ") + c;
        return wrong("one of " + list);
      }
      return std::nullopt;
    case ArgType::Texts:
      if (!v.is_array()) return wrong("an array of strings");
      for (const json& item : v)
        if (!item.is_string()) return wrong("an array of strings");
      return std::nullopt;
    case ArgType::Number:
      if (!v.is_number() || !std::isfinite(v.get<double>())) return wrong("a number");
      return std::nullopt;
    case ArgType::Count:
      // The JSON library may hold an integer as unsigned or as signed, so both forms are tried,
      // and a negative signed value fails before the cast. For example 5 passes the first test, -1
      // fails both, and 3.0 fails both because it is stored as a float.
      if (v.is_number_unsigned() && v.get<uint64_t>() <= spec.max) return std::nullopt;
      if (v.is_number_integer() && v.get<int64_t>() >= 0 && static_cast<uint64_t>(v.get<int64_t>()) <= spec.max)
        return std::nullopt;
      return wrong("an integer from 0 to " + std::to_string(spec.max));
    case ArgType::Flag:
      if (!v.is_boolean()) return wrong("true or false");
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

json schema_of(const std::vector<ArgSpec>& specs) {
  json props = json::object();
  json required = json::array();
  for (const ArgSpec& s : specs) {
    json p = {{"type", json_type(s.type)}};
    if (s.type == ArgType::Texts) p["items"] = {{"type", "string"}};
    // Mirrors check_one: the minimum is always 0, and a maximum appears only when max has been
    // narrowed from its UINT64_MAX default.
    if (s.type == ArgType::Count) {
      p["minimum"] = 0;
      if (s.max != UINT64_MAX) p["maximum"] = s.max;
    }
    if (!s.choices.empty()) p["enum"] = s.choices;
    p["description"] = s.description;
    props[s.name] = std::move(p);
    if (s.required) required.push_back(s.name);
  }
  json schema = {{"type", "object"}, {"properties", std::move(props)}};
  if (!required.empty()) schema["required"] = std::move(required);
  // Matches the unknown-argument error of check_arguments.
  schema["additionalProperties"] = false;
  return schema;
}

std::optional<std::string> check_arguments(const json& arguments, const std::vector<ArgSpec>& specs) {
  if (!arguments.is_object()) return "arguments must be an object";
  // Unknown keys and bad values are reported before missing ones, and the first failing key in the
  // object's iteration order is the one named.
  for (const auto& [key, value] : arguments.items()) {
    const ArgSpec* spec = nullptr;
    // If two specs share a name, the later one is used.
    for (const ArgSpec& s : specs)
      if (s.name == key) spec = &s;
    if (!spec) return "unknown argument `" + key + "`";
    if (auto e = check_one(*spec, value)) return e;
  }
  for (const ArgSpec& s : specs)
    if (s.required && !arguments.contains(s.name)) return "missing argument `" + s.name + "`";
  return std::nullopt;
}

}  // namespace velmora::mcp
