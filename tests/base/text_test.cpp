// Making outside text safe to print on one line.
#include <gtest/gtest.h>

#include "base/text.h"

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(EscapeControls, ControlCharactersBecomeEscapesAndNothingElseChanges) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, \"quotes\" and \\backslashes\\", "plain text, \"quotes\" and \\backslashes\\"},
      {"line\nbreak\r\n\ttab", "line\\nbreak\\r\\n\\ttab"},
      {"nul\0byte"s, "nul\\x00byte"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b csi, \xc2\x80 and \xc2\x9f", "c1 \\u009b csi, \\u0080 and \\u009f"},
      {"kept: \xc2\xa0 nbsp, \xc3\xa9, \xe2\x80\xa8", "kept: \xc2\xa0 nbsp, \xc3\xa9, \xe2\x80\xa8"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(escape_controls(in), want) << in;
}

TEST(EscapeControls, ControlByteCheck) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"k-123", false}, {"", false}, {"key\r\nX: y", true}, {"a\0b"s, true}, {"\x7f", true},
      {"\xc2\x9b", false},  // C1 is not a byte that ends a header line
      {"tab\there", true},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(has_control_byte(in), want) << in;
}

}  // namespace
}  // namespace velmora
