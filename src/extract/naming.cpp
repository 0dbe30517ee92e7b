/*
 * Splits identifiers into lower-cased words and gives the full lower-case form of text.
 * split_identifier decodes the UTF-8 once into code points, then walks them with the
 * character-class helpers below, cutting at non-word characters and at case changes. append_lower
 * lower-cases pure ASCII by hand and passes any other text to ICU's root-locale mapping, and
 * to_lower wraps it to return a fresh string.
 */
#include "extract/naming.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace velmora {

namespace {

bool is_ascii_alnum(UChar32 c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_word_char(UChar32 c) {
  if (is_ascii_alnum(c)) return true;
  // Non-ASCII code points below 170 never reach ICU, so they count as separators.
  if (c >= 170 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  if (c >= 178) {
    int8_t t = u_charType(c);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
  }
  return false;
}

bool is_upper(UChar32 c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && u_hasBinaryProperty(c, UCHAR_UPPERCASE)); }
bool is_lower(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 170 && u_hasBinaryProperty(c, UCHAR_LOWERCASE)); }

}  // namespace

std::vector<std::string> split_identifier(std::string_view id) {
  // Decode once: the rules look one code point back and one ahead.
  std::vector<UChar32> cps;
  cps.reserve(id.size());
  const auto* s = reinterpret_cast<const uint8_t*>(id.data());
  int32_t len = static_cast<int32_t>(id.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    // A malformed byte sequence becomes U+FFFD, which is neither alphabetic nor a number, so it
    // splits words like any separator.
    cps.push_back(c < 0 ? 0xFFFD : c);
  }

  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (size_t k = 0; k < cps.size(); ++k) {
    UChar32 c = cps[k];
    if (!is_word_char(c)) {
      flush();
      continue;
    }
    if (k > 0 && is_upper(c)) {
      UChar32 prev = cps[k - 1];
      // Worked cases: in "HTTPServer" the S follows P and comes before e, so it starts a word,
      // giving http and server; in "parseJSON" only J splits, giving parse and json; in "v2Beta"
      // the digit before B splits, giving v2 and beta.
      bool boundary = is_lower(prev) || (prev >= '0' && prev <= '9') ||
                      (is_upper(prev) && k + 1 < cps.size() && is_lower(cps[k + 1]));
      if (boundary) flush();
    }
    if (c >= 'A' && c <= 'Z') {
      word += static_cast<char>(c - 'A' + 'a');
    } else {
      uint8_t buf[4];
      int32_t n = 0;
      // Every entry of cps is a valid code point, so at most four bytes are written.
      U8_APPEND_UNSAFE(buf, n, c);
      word.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
  }
  flush();
  return words;
}

void append_lower(std::string& out, std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    const size_t at = out.size();
    out.append(text);
    for (size_t i = at; i < out.size(); ++i)
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the process locale.
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);  // appends
}

std::string to_lower(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

}  // namespace velmora
