// Tool arguments: the declared table gives the schema and the check.
#include "mcp/arguments.h"

#include <gtest/gtest.h>

namespace velmora::mcp {
namespace {

// Each spec gives a name, type and description, then optionally a required flag, the allowed
// values and an upper limit. Only location is required, only tier has allowed values, and only
// min_lines has a limit (100).
const std::vector<ArgSpec> kSpecs = {
    {"paths", ArgType::Texts, "folders"},
    {"tier", ArgType::Text, "tier", false, {"identical", "near"}},
    {"offset", ArgType::Count, "offset"},
    {"min_lines", ArgType::Count, "lines", false, {}, 100},
    {"threshold", ArgType::Number, "floor"},
    {"brief", ArgType::Flag, "brief"},
    {"location", ArgType::Text, "where", true},
};

// check_arguments returns nullopt when the arguments pass, or else a message that quotes the
// offending value as compact JSON. An integer passes as a Number, but a string of digits does not
// pass as a Count. A Count without a limit reports the full uint64 range.
TEST(McpArguments, CheckNamesTheFirstBadArgument) {
  struct Case {
    const char* arguments;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases = {
      {R"({"location": "a.py:1-2"})", std::nullopt},
      {R"({"location": "a", "paths": ["x", "y"], "tier": "near", "offset": 0, "min_lines": 100,
           "threshold": 0.5, "brief": true})",
       std::nullopt},
      {R"({"location": "a", "threshold": 1})", std::nullopt},
      {R"({})", "missing argument `location`"},
      {R"([])", "arguments must be an object"},
      {R"({"location": "a", "colour": 1})", "unknown argument `colour`"},
      {R"({"location": 3})", "argument `location` must be a string, got 3"},
      {R"({"location": "a", "paths": "x"})", "argument `paths` must be an array of strings, got \"x\""},
      {R"({"location": "a", "paths": ["x", 1]})", "argument `paths` must be an array of strings, got [\"x\",1]"},
      {R"({"location": "a", "tier": "far"})", "argument `tier` must be one of identical, near, got \"far\""},
      {R"({"location": "a", "offset": -1})", "argument `offset` must be an integer from 0 to 18446744073709551615, got -1"},
      {R"({"location": "a", "offset": 1.5})", "argument `offset` must be an integer from 0 to 18446744073709551615, got 1.5"},
      {R"({"location": "a", "offset": "10"})", "argument `offset` must be an integer from 0 to 18446744073709551615, got \"10\""},
      {R"({"location": "a", "min_lines": 101})", "argument `min_lines` must be an integer from 0 to 100, got 101"},
      {R"({"location": "a", "threshold": "high"})", "argument `threshold` must be a number, got \"high\""},
      {R"({"location": "a", "brief": 1})", "argument `brief` must be true or false, got 1"},
  };
  // Each case's arguments are written as JSON text and parsed here, so the table reads like client
  // input.
  for (const Case& c : cases) EXPECT_EQ(check_arguments(json::parse(c.arguments), kSpecs), c.problem) << c.arguments;
}

// schema_of builds an object schema that rejects undeclared properties and lists the required
// names. It maps Texts to an array of strings and turns allowed values into enum. It sets maximum
// only where a limit was given.
TEST(McpArguments, SchemaListsEveryArgumentAndNoOthers) {
  json s = schema_of(kSpecs);
  EXPECT_EQ(s["type"], "object");
  EXPECT_EQ(s["additionalProperties"], false);
  EXPECT_EQ(s["required"], json::array({"location"}));
  EXPECT_EQ(s["properties"].size(), kSpecs.size());
  EXPECT_EQ(s["properties"]["paths"], json::parse(R"({"type": "array", "items": {"type": "string"}, "description": "folders"})"));
  EXPECT_EQ(s["properties"]["tier"]["enum"], json::array({"identical", "near"}));
  EXPECT_EQ(s["properties"]["min_lines"]["maximum"], 100);
  EXPECT_EQ(s["properties"]["offset"].contains("maximum"), false);
  EXPECT_EQ(s["properties"]["threshold"]["type"], "number");
  EXPECT_EQ(s["properties"]["brief"]["type"], "boolean");
}

}  // namespace
}  // namespace velmora::mcp
