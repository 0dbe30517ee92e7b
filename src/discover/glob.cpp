// Glob parsing into tokens, the shape test and the translation to RE2 syntax.
#include "discover/glob.h"

#include <array>
#include <utility>
#include <vector>

#include "base/text.h"

namespace velmora {

namespace {

// A glob token. `**` becomes one of the three recursive tokens when it is a
// whole path component; "{a,b}" becomes Alt with one token list per branch.
struct Tok {
  enum Kind : uint8_t { Lit, Any, Star, Class, RecPrefix, RecSuffix, RecInner, Alt };
  Kind kind;
  uint8_t byte = 0;
  uint32_t cls = 0;
  std::vector<std::vector<Tok>> alts;
  Tok(Kind k, uint8_t b = 0) : kind(k), byte(b) {}
};
using Toks = std::vector<Tok>;
using ByteSet = std::array<uint64_t, 4>;

void set_byte(ByteSet& s, uint8_t b) { s[b >> 6] |= uint64_t(1) << (b & 63); }
bool has_byte(const ByteSet& s, unsigned b) { return (s[b >> 6] >> (b & 63)) & 1; }

// The bytes of the character starting at s[i]: one UTF-8 sequence, or a
// single byte where the text is not valid UTF-8 there.
std::string_view char_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n > 1 && (i + n > s.size() || !is_valid_utf8(s.substr(i, n)))) n = 1;
  return s.substr(i, n);
}

struct Parser {
  std::string_view glob;
  std::vector<ByteSet>& classes;
  const char* error = nullptr;
  size_t pos = 0;
  int cur = -1;  // the last byte consumed
  std::vector<Toks> stack{Toks{}};

  int peek() const { return pos < glob.size() ? static_cast<unsigned char>(glob[pos]) : -1; }
  int bump() {
    cur = pos < glob.size() ? static_cast<unsigned char>(glob[pos++]) : -1;
    return cur;
  }
  void push(Tok t) {
    // Adjacent stars match what one star matches; one keeps the automaton small.
    if (t.kind == Tok::Star && !stack.back().empty() && stack.back().back().kind == Tok::Star) return;
    stack.back().push_back(std::move(t));
  }
  void push(Tok::Kind k) { push(Tok{k}); }
  bool fail(const char* why) {
    error = why;
    return false;
  }

  // The tokens of the whole glob, or false (with `error`) when it does not parse.
  bool parse() {
    for (;;) {
      int before = cur;
      int c = bump();
      if (c < 0) break;
      switch (c) {
        case '?': push(Tok::Any); break;
        case '*': parse_star(before); break;
        case '[':
          if (!parse_class()) return false;
          break;
        case '{':
          if (stack.size() > 1) return fail("nested alternatives");
          stack.emplace_back();
          break;
        case '}':
          if (stack.size() > 1) close_alternatives();
          else push(Tok{Tok::Lit, '}'});
          break;
        case ',':
          if (stack.size() > 1) stack.emplace_back();
          else push(Tok{Tok::Lit, ','});
          break;
        case '\\': {
          int e = bump();
          if (e < 0) return fail("dangling escape");
          push(Tok{Tok::Lit, static_cast<uint8_t>(e)});
          break;
        }
        default: push(Tok{Tok::Lit, static_cast<uint8_t>(c)});
      }
    }
    return stack.size() == 1 || fail("unclosed alternatives");
  }

  void close_alternatives() {
    Tok alt{Tok::Alt};
    while (stack.size() >= 2) {
      alt.alts.push_back(std::move(stack.back()));
      stack.pop_back();
    }
    push(std::move(alt));
  }

  // "*" or "**" (`before` is the byte ahead of it): "**" is recursive only
  // as a whole component; elsewhere it is two "*".
  void parse_star(int before) {
    if (peek() != '*') {
      push(Tok::Star);
      return;
    }
    bump();
    bool in_alt = stack.size() > 1;
    if (stack.back().empty()) {
      if (peek() >= 0 && peek() != '/') {
        push(Tok::Star);
      } else {
        push(Tok::RecPrefix);
        bump();
      }
      return;
    }
    bool suffix;
    int next = peek();
    if (before == '/' && (next < 0 || ((next == ',' || next == '}') && in_alt))) {
      suffix = true;
    } else if (before == '/' && next == '/') {
      bump();
      suffix = false;
    } else {
      push(Tok::Star);
      return;
    }
    // Replace the "/" before it (or merge with a recursive token there).
    Tok::Kind last = stack.back().back().kind;
    stack.back().pop_back();
    if (last == Tok::RecPrefix || last == Tok::RecSuffix) push(last);
    else push(suffix ? Tok::RecSuffix : Tok::RecInner);
  }

  // "[...]": members are characters; as bytes, a multi-byte character adds
  // each of its bytes and a range spans from the last byte of its start to the
  // first byte of its end (the byte-wise reading of the class).
  bool parse_class() {
    bool negated = false;
    if (peek() == '!' || peek() == '^') {
      bump();
      negated = true;
    }
    std::vector<std::pair<std::string_view, std::string_view>> ranges;
    bool first = true, in_range = false;
    for (;;) {
      if (pos >= glob.size()) return fail("unclosed character class");
      std::string_view c = char_at(glob, pos);
      pos += c.size();
      cur = static_cast<unsigned char>(c.back());
      if (c == "]" && !first) break;
      if (c == "-" && !first && !in_range) {
        in_range = true;
      } else if (in_range) {
        // UTF-8 keeps code point order in byte order, so the texts compare.
        if (c < ranges.back().first) return fail("reversed range in character class");
        ranges.back().second = c;
        in_range = false;
      } else {
        ranges.push_back({c, c});
      }
      first = false;
    }
    if (in_range) ranges.push_back({"-", "-"});
    ByteSet set{};
    for (auto [lo, hi] : ranges) {
      if (lo == hi) {
        for (char b : lo) set_byte(set, static_cast<uint8_t>(b));
        continue;
      }
      uint8_t from = static_cast<uint8_t>(lo.back()), to = static_cast<uint8_t>(hi.front());
      if (from > to) return fail("reversed range in character class");
      for (size_t k = 0; k + 1 < lo.size(); ++k) set_byte(set, static_cast<uint8_t>(lo[k]));
      for (unsigned b = from; b <= to; ++b) set_byte(set, static_cast<uint8_t>(b));
      for (size_t k = 1; k < hi.size(); ++k) set_byte(set, static_cast<uint8_t>(hi[k]));
    }
    if (negated)
      for (auto& w : set) w = ~w;
    Tok t{Tok::Class};
    t.cls = static_cast<uint32_t>(classes.size());
    classes.push_back(set);
    push(std::move(t));
    return true;
  }
};

// ---- regular expression ----------------------------------------------------

constexpr std::string_view kAnyByte = "[\\x00-\\xff]";
constexpr std::string_view kNotSlash = "[\\x00-\\x2e\\x30-\\xff]";

void hex_byte(std::string& out, unsigned b) {
  static constexpr char digits[] = "0123456789abcdef";
  out += "\\x";
  out += digits[b >> 4];
  out += digits[b & 15];
}

void literal_byte(std::string& out, uint8_t b) {
  bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
  if (plain) out += static_cast<char>(b);
  else hex_byte(out, b);
}

void byte_class(std::string& out, const ByteSet& set) {
  std::string ranges;
  for (unsigned b = 0; b < 256;) {
    if (!has_byte(set, b)) {
      ++b;
      continue;
    }
    unsigned end = b;
    while (end + 1 < 256 && has_byte(set, end + 1)) ++end;
    hex_byte(ranges, b);
    if (end > b) {
      ranges += '-';
      hex_byte(ranges, end);
    }
    b = end + 1;
  }
  if (ranges.empty()) out += "[^\\x00-\\xff]";  // a class of no byte matches nothing
  else out += "[" + ranges + "]";
}

void regex_of(std::string& out, const Toks& ts, const std::vector<ByteSet>& classes) {
  for (const Tok& t : ts) {
    switch (t.kind) {
      case Tok::Lit: literal_byte(out, t.byte); break;
      case Tok::Any: out += kNotSlash; break;
      case Tok::Star: out.append(kNotSlash).append("*"); break;
      case Tok::Class: byte_class(out, classes[t.cls]); break;
      case Tok::RecPrefix: out.append("(?:").append(kAnyByte).append("*/)?"); break;
      case Tok::RecSuffix: out.append("/").append(kAnyByte).append("*"); break;
      case Tok::RecInner: out.append("/(?:").append(kAnyByte).append("*/)?"); break;
      case Tok::Alt: {
        // Empty branches match nothing; with none left the group is empty.
        bool opened = false;
        for (const Toks& branch : t.alts) {
          if (branch.empty()) continue;
          out += opened ? "|" : "(?:";
          opened = true;
          regex_of(out, branch, classes);
        }
        if (opened) out += ")";
        break;
      }
    }
  }
}

// ---- shapes ----------------------------------------------------------------

// Whether ts[from..] are literal bytes (without "/" unless allowed), into `out`.
bool literal_run(const Toks& ts, size_t from, size_t to, bool allow_slash, std::string& out) {
  out.clear();
  for (size_t i = from; i < to; ++i) {
    if (ts[i].kind != Tok::Lit || (!allow_slash && ts[i].byte == '/')) return false;
    out.push_back(static_cast<char>(ts[i].byte));
  }
  return true;
}

void classify(Glob& g, const Toks& ts) {
  size_t n = ts.size();
  bool rec = n >= 1 && ts[0].kind == Tok::RecPrefix;
  if (literal_run(ts, 0, n, true, g.literal)) {
    g.shape = Glob::Shape::Exact;
  } else if (n == 1 && rec) {
    g.shape = Glob::Shape::Everything;
  } else if (rec && literal_run(ts, 1, n, false, g.literal)) {
    g.shape = Glob::Shape::Basename;
  } else if (rec && n >= 2 && ts[1].kind == Tok::Star && literal_run(ts, 2, n, false, g.literal)) {
    bool extension = !g.literal.empty() && g.literal[0] == '.' && g.literal.find('.', 1) == std::string::npos;
    g.shape = extension ? Glob::Shape::Extension : Glob::Shape::BasenameSuffix;
  } else if (n >= 3 && ts[n - 2].kind == Tok::RecInner && ts[n - 1].kind == Tok::Star &&
             literal_run(ts, 0, n - 2, true, g.literal)) {
    // "dir/**/*" is everything below dir.
    g.shape = Glob::Shape::Prefix;
    g.literal += '/';
  } else {
    g.shape = Glob::Shape::Regex;
    g.literal.clear();
  }
}

}  // namespace

Result<Glob> compile_glob(std::string_view glob) {
  std::vector<ByteSet> classes;
  Parser parser{glob, classes};
  if (!parser.parse()) return Result<Glob>::fail({parser.error, {}});
  const Toks& ts = parser.stack[0];
  Glob g;
  classify(g, ts);
  if (g.shape == Glob::Shape::Everything) g.regex.append(kAnyByte).append("*");
  else regex_of(g.regex, ts, classes);
  return Result<Glob>::ok(std::move(g));
}

}  // namespace velmora
