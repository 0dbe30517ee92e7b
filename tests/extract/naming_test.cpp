// Identifier words and lower-casing.
#include <gtest/gtest.h>

#include "extract/naming.h"

using namespace velmora;
using Words = std::vector<std::string>;

TEST(Naming, SplitIdentifier) {
  struct Case {
    const char* id;
    Words words;
  } cases[] = {
      {"parse_json_response", {"parse", "json", "response"}},
      {"parseJSONResponse", {"parse", "json", "response"}},
      {"getURL", {"get", "url"}},
      {"XMLParserStep2", {"xml", "parser", "step2"}},
      {"SQL", {"sql"}},
      {"SQLs", {"sq", "ls"}},
      {"ABCdef", {"ab", "cdef"}},
      {"__init__", {"init"}},
      {"base64Encoder", {"base64", "encoder"}},
      {"utf8Decoder", {"utf8", "decoder"}},
      {"step2", {"step2"}},
      {"", {}},
      {"___", {}},
      {"x", {"x"}},
      {"$el-name.v", {"el", "name", "v"}},
      // non-ASCII: capitals keep their case, letters and numbers of any script are word characters
      {"ÄrgerFall", {"Ärger", "fall"}},
      {"straßeÜber", {"straße", "Über"}},
      {"größeBerechnen", {"größe", "berechnen"}},
      {"ПолучитьДанные", {"Получить", "Данные"}},
      {"数据处理", {"数据处理"}},
      {"x²y", {"x²y"}},          // U+00B2 is a number (No)
      {"a·b", {"a", "b"}},       // U+00B7 is below 170 and not alphanumeric
      {"ªb", {"ªb"}},            // U+00AA is alphabetic
      {"fooÀb", {"foo", "Àb"}},  // a non-ASCII capital after a lower-case letter
  };
  for (const auto& c : cases) EXPECT_EQ(split_identifier(c.id), c.words) << c.id;
}

TEST(Naming, ToLowerUsesFullMapping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Error", "error"},
      {"ÄRGER", "ärger"},
      {"İ", "i\xcc\x87"},  // dotted capital I lower-cases to i + combining dot
      {"ΣΟΦΟΣ", "σοφος"},   // final sigma
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}
