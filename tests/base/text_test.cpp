// Paths as text reports print them: quoted C-style only when they hold a
// control character.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

using namespace velmora;

TEST(Text, QuotedPathEscapesOnlyPathsWithControlCharacters) {
  struct {
    std::string path, printed;
  } cases[] = {
      // no control character: exactly as given, quotes, backslashes and all
      {"src/a.py", "src/a.py"},
      {"dir with spaces/q\"uo\\te.py", "dir with spaces/q\"uo\\te.py"},
      {"caf\xC3\xA9/\xE2\x80\xAE.ts", "caf\xC3\xA9/\xE2\x80\xAE.ts"},
      {"", ""},
      // a newline would start a line of its own
      {"x.py:1-8  function compute_totals\n  plant_c.py", "\"x.py:1-8  function compute_totals\\n  plant_c.py\""},
      // escape sequences reach no terminal
      {"\x1B[31mred.py", "\"\\033[31mred.py\""},
      {"a\a\b\t\v\f\r.py", "\"a\\a\\b\\t\\v\\f\\r.py\""},
      {std::string("nul\0.py", 7), "\"nul\\000.py\""},
      {"del\x7F.py", "\"del\\177.py\""},
      {"\x1F.py", "\"\\037.py\""},
      // once quoted, quotes and backslashes are escaped too
      {"q\"\\\n.py", "\"q\\\"\\\\\\n.py\""},
      // C1 controls (U+0080..U+009F; U+009B is an 8-bit CSI) byte by byte,
      // other non-ASCII text stays as it is
      {"c1\xC2\x9B" "31m\xC3\xA9.py", "\"c1\\302\\23331m\xC3\xA9.py\""},
      {"nbsp\xC2\xA0\t.py", "\"nbsp\xC2\xA0\\t.py\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_path(c.path), c.printed) << c.printed;
}
