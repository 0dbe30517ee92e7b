#include "base/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace velmora {
namespace {

std::string special(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

// The shortest round-trip digits of a value and the decimal exponent of the
// first digit: 1234.5 gives ("12345", 3); 0.001 gives ("1", -3).
template <class F>
void shortest_digits(F v, bool& negative, std::string& digits, int& exp10) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  size_t pos = 0;
  negative = sci[0] == '-';
  if (negative) pos = 1;
  size_t e = sci.find('e');
  for (size_t i = pos; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  exp10 = std::stoi(std::string(sci.substr(e + 1)));
}

// Plain decimal notation of the shortest digits: never an exponent, large
// values padded with zeros after the significant digits, whole values
// without a decimal point.
template <class F>
std::string plain_shortest(F v) {
  if (!std::isfinite(v)) return special(static_cast<double>(v));
  std::string digits;
  bool negative = false;
  int exp10 = 0;
  shortest_digits(v, negative, digits, exp10);
  int len = static_cast<int>(digits.size());
  std::string out;
  if (negative) out += '-';
  if (digits == "0") {
    out += '0';
    return out;
  }
  if (exp10 >= 0) {
    if (len <= exp10 + 1) {
      out += digits;
      out.append(static_cast<size_t>(exp10 + 1 - len), '0');
    } else {
      out += digits.substr(0, static_cast<size_t>(exp10 + 1));
      out += '.';
      out += digits.substr(static_cast<size_t>(exp10 + 1));
    }
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace

std::string shortest(double v) { return plain_shortest(v); }

std::string shortest_f32(float v) { return plain_shortest(v); }

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return special(v);
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string json_number(double v) {
  if (!std::isfinite(v)) return "null";
  // Laid out the way JSON writers in the ryu family do: plain notation for a
  // decimal point within 16 digits (and down to 1e-5), scientific otherwise.
  std::string digits;
  bool negative = false;
  int exp10 = 0;
  shortest_digits(v, negative, digits, exp10);
  std::string out;
  if (negative) out += '-';
  int len = static_cast<int>(digits.size());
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

std::string pad_left(const std::string& s, size_t width) {
  size_t n = utf8_length(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string pad_right(const std::string& s, size_t width) {
  size_t n = utf8_length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

}  // namespace velmora
