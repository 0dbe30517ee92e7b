/*
 * Turns doubles into text: fixed notation with the shortest round-trip digits, a fixed number of
 * decimals, or JSON numbers, each with fixed words for NaN and infinities. The padding helpers
 * line up table columns by UTF-8 length.
 */
#include "engine/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/text.h"

namespace velmora {
namespace {

std::string special(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

}  // namespace

// With fixed format and no precision, to_chars writes the fewest digits that read back to v, with
// no exponent; the largest doubles need over 300 characters, hence the buffer size.
std::string shortest(double v) {
  if (!std::isfinite(v)) return special(v);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string shortest_f32(float v) {
  if (!std::isfinite(v)) return special(v);
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return special(v);
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  // Shortest round-trip digits and decimal exponent, laid out the way JSON
  // writers in the ryu family do: plain notation for decimal points within
  // 16 digits (and down to 1e-5), scientific otherwise.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  std::string out;
  size_t pos = 0;
  if (sci[0] == '-') { out += '-'; pos = 1; }
  size_t e = sci.find('e');
  std::string digits;
  for (size_t i = pos; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exp10 = std::stoi(sci.substr(e + 1));
  int len = static_cast<int>(digits.size());
  // Traced: 123.45 gives "1.2345e+02", digits 12345 and kk 3, so "123.45"; 100 gives digits 1 and
  // kk 3, so "100.0"; 0.001 gives kk -2, so "0.001"; 1e-6 gives kk -5 and falls to "1e-6"; 1e20
  // gives kk 21, so "1e20".
  int kk = exp10 + 1;  // position of the decimal point relative to the digits
  if (len <= kk && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(kk - len), '0');
    out += ".0";
  } else if (0 < kk && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (-5 < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (len > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

// Width counts what utf8_length counts, not bytes, and a string already at least as wide is
// returned unchanged.
std::string pad_left(const std::string& s, size_t width) {
  size_t n = utf8_length(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string pad_right(const std::string& s, size_t width) {
  size_t n = utf8_length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

}  // namespace velmora
