/*
 * Parses an unsigned decimal with at most one leading "+", failing on an empty string, a bare "+"
 * or any non-digit. Overflow is checked against a caller-chosen maximum before each digit is
 * added, and a second function gives each error its message.
 */
#include "base/decimal.h"

namespace velmora {

DecimalError parse_decimal(std::string_view s, uint64_t max, uint64_t& out) {
  if (s.empty()) return DecimalError::Empty;
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return DecimalError::InvalidDigit;
  uint64_t v = 0;
  for (char c : s) {
    // The character is checked before the overflow its digit would cause.
    if (c < '0' || c > '9') return DecimalError::InvalidDigit;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // This tests for overflow without wrapping: with max 255, "255" passes, but in "256" v is 25
    // and 250 exceeds 255 - 6, so it is TooLarge.
    if (v > max / 10 || v * 10 > max - d) return DecimalError::TooLarge;
    v = v * 10 + d;
  }
  out = v;
  return DecimalError::None;
}

std::string decimal_error_text(DecimalError e) {
  switch (e) {
    case DecimalError::Empty: return "cannot parse integer from empty string";
    case DecimalError::InvalidDigit: return "invalid digit found in string";
    case DecimalError::TooLarge: return "number too large to fit in target type";
    case DecimalError::None: break;
  }
  return "";
}

}  // namespace velmora
