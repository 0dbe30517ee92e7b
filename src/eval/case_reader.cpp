// Reading the case list of `reimpl-eval` in one front-to-back pass, so that
// the first problem in the text is the one reported, with its line and
// column, worded as the JSON reader of the evaluation tooling words it.
#include "eval/case_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/numfmt.h"

namespace velmora {

namespace {

// The order here is the positional order of the list form and the index used by seen[] and by
// read_field, where any index past 3 means end_line.
constexpr std::array<std::string_view, 5> kFields = {"id", "repo_root", "file", "start_line", "end_line"};

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";

// Reading stops by throwing this; read_cases turns it into the error.
struct Stop {
  // The message already carries its line and column from fail_at.
  std::string message;
};

// A number as read: an unsigned or negative integer, or a floating-point value
// (a decimal point, an exponent, "-0", or too many digits for 64 bits).
struct Number {
  // The kind picks the member that holds the number: magnitude for Unsigned, negative for
  // Negative, value for Float.
  enum Kind { Unsigned, Negative, Float } kind = Unsigned;
  uint64_t magnitude = 0;
  int64_t negative = 0;
  double value = 0;
};

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Example: cp 0xE9 gives the two bytes 0xC3 and 0xA9. Inputs here are at most 0xFFFF from one
// escape or at most 0x10FFFF from surrogate_pair.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A string as the messages quote it: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string quoted(std::string_view t) {
  std::string out = "\"";
  for (unsigned char c : t) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Unsigned: return fmt::format("integer `{}`", n.magnitude);
    case Number::Negative: return fmt::format("integer `{}`", n.negative);
    case Number::Float: break;
  }
  std::string f = shortest(n.value);
  // A float whose text has no decimal point gets ".0", so it cannot be mistaken for an integer in
  // the message.
  if (f.find('.') == std::string::npos) f += ".0";
  return fmt::format("floating point `{}`", f);
}

struct Reader {
  std::string_view s;
  size_t i = 0;

  [[noreturn]] void fail_at(std::string_view what, size_t at) const {
    size_t line_start = 0, line = 1;
    for (size_t k = 0; k < at; ++k)
      if (s[k] == '\n') line_start = k + 1, ++line;
    throw Stop{fmt::format("{} at line {} column {}", what, line, at - line_start)};
  }
  // At the point reached, or just past the byte looked at.
  [[noreturn]] void fail(std::string_view what) const { fail_at(what, i); }
  // Clamped to the text length, so an error at the end never points past it.
  [[noreturn]] void fail_peek(std::string_view what) const { fail_at(what, std::min(s.size(), i + 1)); }

  // The next byte after white space, not taken; -1 at the end.
  int peek_ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
    // Unlike peek, this moves i past the white space it skips.
    return peek();
  }
  int peek() const { return i < s.size() ? static_cast<unsigned char>(s[i]) : -1; }
  int next() { return i < s.size() ? static_cast<unsigned char>(s[i++]) : -1; }

  // Checks the rest of a literal whose first letter was taken. Running out of text reads as an
  // unfinished value; a wrong byte is reported just past that byte, because next has already taken
  // it.
  void ident(std::string_view rest) {
    for (char c : rest) {
      int n = next();
      if (n < 0) fail(kEofValue);
      if (n != static_cast<unsigned char>(c)) fail(kExpectedIdent);
    }
  }

  // The digits of a number whose sign has been read. When the value is
  // skipped (`skipping`), the end of the text is worded as a bad number.
  Number number(bool positive, bool skipping) {
    // For a negative number the '-' was taken by the caller; starting one byte back lets strtod
    // see the sign.
    const size_t start = positive ? i : i - 1;
    int c = next();
    if (c < 0) fail(skipping ? kInvalidNumber : kEofValue);
    uint64_t magnitude = 0;
    bool is_float = false;
    if (c == '0') {
      // "01" is rejected at the second digit. A lone "0" stays Unsigned 0, while "-0" falls
      // through to Float because its magnitude is 0.
      if (is_digit(peek())) fail_peek(kInvalidNumber);
    } else if (is_digit(c)) {
      magnitude = static_cast<uint64_t>(c - '0');
      while (is_digit(peek())) {
        uint64_t d = static_cast<uint64_t>(s[i] - '0');
        // This test is true when magnitude * 10 + d would overflow 64 bits. From then on the
        // digits are only consumed and strtod reads the value. Example: 18446744073709551615 fits;
        // 18446744073709551616 becomes Float.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) is_float = true;
        else magnitude = magnitude * 10 + d;
        ++i;
      }
    } else {
      fail(kInvalidNumber);
    }
    if (peek() == '.') {
      ++i;
      bool digits = false;
      while (is_digit(peek())) ++i, digits = true;
      // "1." at the end of a kept value reads as an unfinished value; "1.x", or any skipped value,
      // reads as an invalid number.
      if (!digits) fail_peek(peek() < 0 && !skipping ? kEofValue : kInvalidNumber);
      is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i;
      if (peek() == '+' || peek() == '-') ++i;
      int d = next();
      if (d < 0) fail(skipping ? kInvalidNumber : kEofValue);
      if (!is_digit(d)) fail(kInvalidNumber);
      while (is_digit(peek())) ++i;
      is_float = true;
    }
    Number n;
    if (!is_float && positive) {
      n.magnitude = magnitude;
      return n;
    }
    // Magnitudes up to 2^63 fit in int64_t. Unsigned subtraction wraps, for example 5 becomes 2^64
    // - 5, which casts to -5, and 2^63 gives the lowest int64_t. Larger magnitudes become Float.
    if (!is_float && magnitude != 0 && magnitude <= uint64_t{1} << 63) {
      n.kind = Number::Negative;
      n.negative = static_cast<int64_t>(0 - magnitude);
      return n;
    }
    n.kind = Number::Float;
    n.value = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
    // Only kept values reject overflow such as 1e400; a skipped value may be infinite.
    if (!skipping && std::isinf(n.value)) fail("number out of range");
    return n;
  }

  void hex_escape(uint32_t& out) {
    // With fewer than four bytes left, i moves to the end of the text so the error points there.
    if (i + 4 > s.size()) {
      i = s.size();
      fail(kEofString);
    }
    out = 0;
    for (int k = 0; k < 4; ++k) {
      int v = hex_value(static_cast<unsigned char>(s[i++]));
      if (v < 0) fail(kInvalidEscape);
      out = (out << 4) | static_cast<uint32_t>(v);
    }
  }

  // The rest of a string whose opening quote has been read. Skipped strings
  // (`skipping`) are checked for their escapes' shape only.
  std::string string(bool skipping) {
    // Bytes from 0x20 upward, non-ASCII included, are copied unchanged; only escapes are decoded.
    std::string out;
    for (;;) {
      if (i == s.size()) fail(kEofString);
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        return out;
      }
      if (c < 0x20) {
        // A kept string reports the control byte as taken, one column later than a skipped one
        // does.
        if (!skipping) ++i;
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++i;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      int e = next();
      if (e < 0) fail(kEofString);
      switch (e) {
        case '"': case '\\': case '/': out.push_back(static_cast<char>(e)); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          hex_escape(cp);
          // A skipped string checks only the four hex digits: surrogates are not paired and
          // nothing is written.
          if (!skipping) cp = surrogate_pair(cp);
          if (!skipping) append_utf8(out, cp);
          break;
        }
        default: fail(kInvalidEscape);
      }
    }
  }

  uint32_t surrogate_pair(uint32_t first) {
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    for (char expected : {'\\', 'u'}) {
      if (i == s.size()) fail(kEofString);
      if (s[i++] != expected) fail("unexpected end of hex escape");
    }
    uint32_t second = 0;
    hex_escape(second);
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  // How the value ahead is named when it has the wrong type; a scalar is read
  // (its own errors first), a list or object is not.
  std::string unexpected() {
    // A scalar is read in full, so its own error, such as a bad escape, wins over the type error.
    // The error position then falls after the scalar, or at the bracket for a list or map.
    int c = peek();
    if (c == 'n') return ++i, ident("ull"), "null";
    if (c == 't') return ++i, ident("rue"), "boolean `true`";
    if (c == 'f') return ++i, ident("alse"), "boolean `false`";
    if (c == '-') return ++i, describe(number(false, false));
    if (is_digit(c)) return describe(number(true, false));
    if (c == '"') return ++i, "string " + quoted(string(false));
    if (c == '[') return "sequence";
    if (c == '{') return "map";
    fail_peek(kExpectedValue);
  }

  [[noreturn]] void invalid_type(std::string_view expected) {
    std::string what = unexpected();
    fail(fmt::format("invalid type: {}, expected {}", what, expected));
  }

  // A negative integer or one above 4294967295 is an "invalid value", for example "integer
  // `4294967296`"; a float such as 1.5 is an "invalid type".
  uint32_t read_u32() {
    int c = peek_ws();
    if (c < 0) fail_peek(kEofValue);
    // Anything that is not a number gets a type error naming what was found there.
    if (c != '-' && !is_digit(c)) invalid_type("u32");
    if (c == '-') ++i;
    Number n = number(c != '-', false);
    if (n.kind == Number::Unsigned && n.magnitude <= std::numeric_limits<uint32_t>::max())
      return static_cast<uint32_t>(n.magnitude);
    if (n.kind == Number::Float) fail(fmt::format("invalid type: {}, expected u32", describe(n)));
    fail(fmt::format("invalid value: {}, expected u32", describe(n)));
  }

  std::string read_string() {
    int c = peek_ws();
    if (c < 0) fail_peek(kEofValue);
    if (c != '"') invalid_type("a string");
    ++i;
    return string(false);
  }

  void read_field(size_t f, ReimplCase& c) {
    switch (f) {
      case 0: c.id = read_u32(); break;
      case 1: c.repo_root = read_string(); break;
      case 2: c.file = read_string(); break;
      case 3: c.start_line = read_u32(); break;
      default: c.end_line = read_u32(); break;
    }
  }

  // Skips one value of any shape, nested lists and objects included.
  void skip_value() {
    // Each pass of the outer loop reads one value; `open` holds the brackets still unclosed, and
    // the skip ends when it becomes empty.
    std::string open;  // the enclosing "[" and "{", innermost last
    for (;;) {
      int c = peek_ws();
      bool scalar = true;
      switch (c) {
        case -1: fail_peek(kEofValue);
        case 'n': ++i, ident("ull"); break;
        case 't': ++i, ident("rue"); break;
        case 'f': ++i, ident("alse"); break;
        case '-': ++i, number(false, true); break;
        case '"': ++i, string(true); break;
        case '[':
        case '{':
          ++i;
          open.push_back(static_cast<char>(c));
          scalar = false;
          break;
        default:
          if (!is_digit(c)) fail_peek(kExpectedValue);
          number(true, true);
      }
      // After a value: close what ends here; stop at a "," that continues.
      bool accept_comma = scalar;
      for (;;) {
        if (open.empty()) return;
        char frame = open.back();
        int p = peek_ws();
        if (p == ',' && accept_comma) {
          ++i;
          break;
        }
        if ((p == ']' && frame == '[') || (p == '}' && frame == '{')) {
          ++i;
          open.pop_back();
          accept_comma = true;
          continue;
        }
        if (p < 0) fail_peek(frame == '[' ? kEofList : kEofObject);
        // After a finished value, anything other than a comma or the matching closer is an error.
        if (accept_comma) fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        break;
      }
      // Inside an object, each member read after "{" or "," needs a string key and a colon before
      // its value.
      if (!open.empty() && open.back() == '{') {
        int p = peek_ws();
        if (p < 0) fail_peek(kEofObject);
        if (p != '"') fail_peek("key must be a string");
        ++i;
        string(true);
        colon();
      }
    }
  }

  void colon() {
    int p = peek_ws();
    if (p < 0) fail_peek(kEofObject);
    if (p != ':') fail_peek("expected `:`");
    ++i;
  }

  // Errors found inside a case are reported after its closing bracket has
  // been taken, when it is next.
  void take_close(char close) {
    // The closer is taken only when it comes next, after white space, so the error reported next
    // points past it.
    if (peek_ws() == static_cast<unsigned char>(close)) ++i;
  }

  // Whether another element follows in a list; takes the "," before it.
  bool has_next(bool first) {
    int p = peek_ws();
    if (p < 0) fail_peek(kEofList);
    if (p == ']') return false;
    if (first) return true;
    if (p != ',') fail_peek("expected `,` or `]`");
    ++i;
    p = peek_ws();
    if (p == ']') fail_peek("trailing comma");
    if (p < 0) fail_peek(kEofValue);
    return true;
  }

  void read_object(ReimplCase& c) {
    // Only the five known fields are tracked; unknown keys are skipped by skip_value and may
    // repeat.
    std::array<bool, 5> seen{};
    for (bool first = true;; first = false) {
      int p = peek_ws();
      if (p == '}') break;
      if (p < 0) fail_peek(kEofObject);
      if (!first && p != ',') fail_peek("expected `,` or `}`");
      if (!first) ++i, p = peek_ws();
      if (p == '}') fail_peek("trailing comma");
      if (p < 0) fail_peek(kEofValue);
      if (p != '"') fail_peek("key must be a string");
      ++i;
      std::string key = string(false);
      // f equals kFields.size() when the key is not a known field.
      size_t f = static_cast<size_t>(std::find(kFields.begin(), kFields.end(), key) - kFields.begin());
      // A repeated field is reported before its colon is read.
      if (f < kFields.size() && seen[f]) {
        take_close('}');
        fail(fmt::format("duplicate field `{}`", key));
      }
      colon();
      if (f == kFields.size()) {
        skip_value();
        continue;
      }
      seen[f] = true;
      read_field(f, c);
    }
    take_close('}');
    // Missing fields are reported in kFields order once the object has closed. Example: an object
    // with only "id" fails with missing field `repo_root`.
    for (size_t f = 0; f < kFields.size(); ++f)
      if (!seen[f]) fail(fmt::format("missing field `{}`", kFields[f]));
  }

  // The list form is positional and must have exactly five elements. Example: [1,"r","f",3] fails
  // with invalid length 4.
  void read_values(ReimplCase& c) {
    for (size_t f = 0; f < kFields.size(); ++f) {
      if (!has_next(f == 0)) {
        take_close(']');
        fail(fmt::format("invalid length {}, expected struct Case with 5 elements", f));
      }
      read_field(f, c);
    }
    int p = peek_ws();
    if (p == ']') {
      ++i;
      return;
    }
    if (p < 0) fail_peek(kEofList);
    if (p == ',') ++i;
    // A sixth element reads as trailing characters; a comma followed by "]" reads as a trailing
    // comma.
    fail_peek(p == ',' && peek_ws() == ']' ? "trailing comma" : "trailing characters");
  }

  ReimplCase read_case() {
    int p = peek_ws();
    if (p < 0) fail_peek(kEofValue);
    // A case must be either an object or a five-element list.
    if (p != '{' && p != '[') invalid_type("struct Case");
    ++i;
    ReimplCase c;
    if (p == '{') read_object(c);
    else read_values(c);
    return c;
  }

  std::vector<ReimplCase> read_all() {
    int p = peek_ws();
    if (p < 0) fail_peek(kEofValue);
    if (p != '[') invalid_type("a sequence");
    ++i;
    std::vector<ReimplCase> cases;
    for (bool first = true; has_next(first); first = false) cases.push_back(read_case());
    // has_next returned false only on "]", so this takes that bracket.
    ++i;  // "]"
    if (peek_ws() >= 0) fail_peek("trailing characters");
    return cases;
  }
};

}  // namespace

Result<std::vector<ReimplCase>> read_cases(std::string_view text) {
  try {
    // Any Stop thrown while reading ends the read and becomes the failure, so no partial case list
    // is returned.
    return Result<std::vector<ReimplCase>>::ok(Reader{text}.read_all());
  } catch (const Stop& stop) {
    return Result<std::vector<ReimplCase>>::fail({stop.message, {}});
  }
}

}  // namespace velmora
