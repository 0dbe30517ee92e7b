// Text helpers: UTF-8 decoding, checks and trimming, whole-file reads,
// quoted report paths, and making outside text safe to print on one line.
#include "base/text.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(Utf8CharAt, DecodesOrReadsTheByteItself) {
  struct Case {
    std::string text;
    size_t at;
    char32_t code;
    size_t len;
  };
  const Case cases[] = {
      {"a", 0, U'a', 1},
      {"\xC2\xA0x", 0, 0xA0, 2},           // no-break space
      {"\xE2\x80\x83", 0, 0x2003, 3},      // em space
      {"\xE3\x80\x80", 0, 0x3000, 3},      // ideographic space
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"x\xE2\x80\xA8", 1, 0x2028, 3},     // not at the start
      {"\xE2\x80", 0, 0xE2, 1},            // cut short at the end
      {"\xC2", 0, 0xC2, 1},
      {"\xE2\x41\x80", 0, 0xE2, 1},        // continuation missing
      {"\x85", 0, 0x85, 1},                // a lone continuation byte
      {"\xC2\x85", 1, 0x85, 1},
  };
  for (const Case& c : cases) {
    size_t len = 0;
    EXPECT_EQ(utf8_char_at(c.text, c.at, len), c.code) << c.text;
    EXPECT_EQ(len, c.len) << c.text;
  }
}

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string text;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {"\xC3", false, r},
      {"a\xFF" "b", false, "a" + r + "b"},
      {"\xED\xA0\x80", false, r + r + r},  // a surrogate: each byte its own subpart
      {"\xE2\x82", false, r},              // one maximal subpart
      {"\xC0\xAF", false, r + r},          // overlong
      {"\xF4\x90\x80\x80", false, r + r + r + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(lossy_utf8(c.text), c.lossy) << c.text;
  }
}

TEST(Utf8, TrimEndDropsUnicodeWhiteSpaceOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"x  \t", "x"},
      {"x\xC2\xA0", "x"},
      {"x\xE2\x80\x83\xE3\x80\x80 ", "x"},
      {"x\xC3\xA9", "x\xC3\xA9"},          // a letter stays
      {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80"},
      {" \xE2\x80\x8B", " \xE2\x80\x8B"},  // zero-width space is not white space
      {"   ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_end(in), out) << in;
}

TEST(Utf8, LengthAndPrefixCountScalarValues) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(utf8_length(s), 4u);
  EXPECT_EQ(utf8_prefix(s, 0), "");
  EXPECT_EQ(utf8_prefix(s, 2), "a\xC3\xA9");
  EXPECT_EQ(utf8_prefix(s, 4), s);
  EXPECT_EQ(utf8_prefix(s, 9), s);
}

TEST(ReadFile, BytesUtf8AndOsErrors) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora_text_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ok.txt", std::ios::binary) << "line\r\nnext";
  std::ofstream(dir / "bad.txt", std::ios::binary) << "a\xFF";

  auto ok = read_file_utf8(dir / "ok.txt");
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(*ok.value, "line\r\nnext");

  auto bad = read_file_utf8(dir / "bad.txt");
  ASSERT_FALSE(bad.is_ok());
  EXPECT_EQ(bad.error.causes, std::vector<std::string>{"stream did not contain valid UTF-8"});
  auto bytes = read_file_bytes(dir / "bad.txt");
  ASSERT_TRUE(bytes.is_ok());
  EXPECT_EQ(*bytes.value, "a\xFF");

  auto missing = read_file_bytes(dir / "missing.txt");
  ASSERT_FALSE(missing.is_ok());
  EXPECT_EQ(missing.error.causes, std::vector<std::string>{"No such file or directory (os error 2)"});
  auto folder = read_file_bytes(dir);
  ASSERT_FALSE(folder.is_ok());
  EXPECT_EQ(folder.error.causes, std::vector<std::string>{"Is a directory (os error 21)"});
  std::filesystem::remove_all(dir);
}

// One buffer read into again and again holds each file exactly: a smaller
// file after a larger one leaves nothing of it behind, a file larger than
// the buffer's memory is read whole, and a failed read reports the error.
TEST(ReadFile, IntoAReusedBufferHoldsEachFileExactly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora_text_into_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string big(200000, 'x');
  std::ofstream(dir / "big.txt", std::ios::binary) << big;
  std::ofstream(dir / "small.txt", std::ios::binary) << "tiny";
  std::ofstream(dir / "empty.txt", std::ios::binary) << "";
  const std::vector<std::pair<std::string, std::string>> reads = {
      {"small.txt", "tiny"}, {"big.txt", big}, {"small.txt", "tiny"}, {"empty.txt", ""}, {"big.txt", big}};
  std::string buffer = "left over";
  for (const auto& [name, want] : reads) {
    EXPECT_FALSE(read_file_bytes_into(dir / name, buffer)) << name;
    EXPECT_EQ(buffer, want) << name;
  }
  auto missing = read_file_bytes_into(dir / "missing.txt", buffer);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->causes, std::vector<std::string>{"No such file or directory (os error 2)"});
  std::filesystem::remove_all(dir);
}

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

// Paths as text reports print them: quoted C-style only when they hold a
// control character.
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

}  // namespace
}  // namespace velmora
