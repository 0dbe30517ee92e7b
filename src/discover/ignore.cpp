// Gitignore-syntax patterns: parsing into tokens, compiling to a byte NFA (or a
// literal test for the common shapes), matching, and the ignore stack.
#include "discover/ignore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "base/text.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// ---- parsing ---------------------------------------------------------------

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
bool has_byte(const ByteSet& s, uint8_t b) { return (s[b >> 6] >> (b & 63)) & 1; }

// Length of the UTF-8 sequence starting at s[i] (1 for a stray byte).
size_t char_len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

uint32_t code_point(std::string_view c) {
  unsigned char b0 = static_cast<unsigned char>(c[0]);
  if (c.size() == 1) return b0;
  uint32_t v = b0 & (0xFF >> (c.size() + 1));
  for (size_t k = 1; k < c.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(c[k]) & 0x3F);
  return v;
}

struct Parser {
  std::string_view glob;
  std::vector<ByteSet>& classes;
  size_t pos = 0;
  int cur = -1;  // the last byte consumed
  std::vector<Toks> stack{Toks{}};

  int peek() const { return pos < glob.size() ? static_cast<unsigned char>(glob[pos]) : -1; }
  int bump() {
    cur = pos < glob.size() ? static_cast<unsigned char>(glob[pos++]) : -1;
    return cur;
  }
  void push(Tok t) { stack.back().push_back(std::move(t)); }
  void push(Tok::Kind k) { push(Tok{k}); }

  // The tokens of the whole glob, or false when it does not parse.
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
          if (stack.size() > 1) return false;  // nested alternatives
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
          if (e < 0) return false;  // dangling escape
          push(Tok{Tok::Lit, static_cast<uint8_t>(e)});
          break;
        }
        default: push(Tok{Tok::Lit, static_cast<uint8_t>(c)});
      }
    }
    return stack.size() == 1;  // an unclosed "{" does not parse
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
      if (pos >= glob.size()) return false;  // unclosed class
      size_t n = char_len(glob, pos);
      std::string_view c = glob.substr(pos, n);
      pos += n;
      cur = static_cast<unsigned char>(c.back());
      if (c == "]" && !first) break;
      if (c == "-" && !first) {
        if (in_range) {
          if (!extend_range(ranges.back(), c)) return false;
          in_range = false;
        } else {
          in_range = true;
        }
      } else if (in_range) {
        if (!extend_range(ranges.back(), c)) return false;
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
      if (from > to) return false;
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

  static bool extend_range(std::pair<std::string_view, std::string_view>& r, std::string_view end) {
    r.second = end;
    return code_point(r.second) >= code_point(r.first);
  }
};

// ---- compiling -------------------------------------------------------------

struct Compiler {
  std::vector<GlobInst>& prog;

  uint32_t here() const { return static_cast<uint32_t>(prog.size()); }
  uint32_t emit(GlobInst::Op op, uint32_t a = 0, uint32_t b = 0, uint8_t byte = 0) {
    prog.push_back(GlobInst{op, byte, a, b});
    return here() - 1;
  }
  // Any bytes at all ("/" included).
  void any_string() {
    uint32_t loop = emit(GlobInst::Split);
    prog[loop].a = emit(GlobInst::AnyByte);
    emit(GlobInst::Jump, loop);
    prog[loop].b = here();
  }
  // Nothing, or any bytes ending in "/".
  void opt_dirs() {
    uint32_t s = emit(GlobInst::Split);
    prog[s].a = here();
    any_string();
    emit(GlobInst::Byte, 0, 0, '/');
    prog[s].b = here();
  }
  void tokens(const Toks& ts) {
    for (const Tok& t : ts) {
      switch (t.kind) {
        case Tok::Lit: emit(GlobInst::Byte, 0, 0, t.byte); break;
        case Tok::Any: emit(GlobInst::NotSlash); break;
        case Tok::Star: {
          uint32_t loop = emit(GlobInst::Split);
          prog[loop].a = emit(GlobInst::NotSlash);
          emit(GlobInst::Jump, loop);
          prog[loop].b = here();
          break;
        }
        case Tok::Class: emit(GlobInst::Class, t.cls); break;
        case Tok::RecPrefix: opt_dirs(); break;
        case Tok::RecSuffix:
          emit(GlobInst::Byte, 0, 0, '/');
          any_string();
          break;
        case Tok::RecInner:
          emit(GlobInst::Byte, 0, 0, '/');
          opt_dirs();
          break;
        case Tok::Alt: alternatives(t.alts); break;
      }
    }
  }
  void alternatives(const std::vector<Toks>& alts) {
    std::vector<const Toks*> live;  // empty branches match nothing
    for (const Toks& a : alts)
      if (!a.empty()) live.push_back(&a);
    std::vector<uint32_t> jumps;
    for (size_t i = 0; i < live.size(); ++i) {
      uint32_t s = 0;
      bool last = i + 1 == live.size();
      if (!last) {
        s = emit(GlobInst::Split);
        prog[s].a = here();
      }
      tokens(*live[i]);
      if (!last) {
        jumps.push_back(emit(GlobInst::Jump));
        prog[s].b = here();
      }
    }
    for (uint32_t j : jumps) prog[j].a = here();
  }
};

bool is_plain_literal(const Toks& ts, size_t from, bool allow_slash, std::string& out) {
  out.clear();
  for (size_t i = from; i < ts.size(); ++i) {
    if (ts[i].kind != Tok::Lit || (!allow_slash && ts[i].byte == '/')) return false;
    out.push_back(static_cast<char>(ts[i].byte));
  }
  return true;
}

void compile(IgnorePattern& p, const Toks& ts) {
  if (is_plain_literal(ts, 0, true, p.literal)) {
    p.kind = IgnorePattern::Kind::Exact;
    return;
  }
  if (ts.size() >= 2 && ts[0].kind == Tok::RecPrefix && is_plain_literal(ts, 1, false, p.literal)) {
    p.kind = IgnorePattern::Kind::Basename;
    return;
  }
  if (ts.size() >= 2 && ts[0].kind == Tok::RecPrefix && ts[1].kind == Tok::Star &&
      is_plain_literal(ts, 2, false, p.literal)) {
    p.kind = IgnorePattern::Kind::BasenameSuffix;
    return;
  }
  p.kind = IgnorePattern::Kind::Program;
  p.literal.clear();
  Compiler c{p.program};
  if (ts.size() == 1 && ts[0].kind == Tok::RecPrefix) c.any_string();  // "**" alone: everything
  else c.tokens(ts);
  c.emit(GlobInst::Match);
}

// ---- matching --------------------------------------------------------------

// Scratch of the NFA simulation, reused across calls on one thread.
struct NfaScratch {
  std::vector<uint32_t> cur, next, stack;
  std::vector<uint64_t> mark;
  uint64_t gen = 0;
};

void add_state(const std::vector<GlobInst>& prog, NfaScratch& s, std::vector<uint32_t>& list, uint32_t pc) {
  s.stack.clear();
  s.stack.push_back(pc);
  while (!s.stack.empty()) {
    uint32_t at = s.stack.back();
    s.stack.pop_back();
    if (s.mark[at] == s.gen) continue;
    s.mark[at] = s.gen;
    const GlobInst& in = prog[at];
    if (in.op == GlobInst::Jump) s.stack.push_back(in.a);
    else if (in.op == GlobInst::Split) {
      s.stack.push_back(in.b);
      s.stack.push_back(in.a);
    } else {
      list.push_back(at);
    }
  }
}

bool run_program(const IgnorePattern& p, std::string_view path) {
  thread_local NfaScratch s;
  const auto& prog = p.program;
  if (s.mark.size() < prog.size()) s.mark.resize(prog.size(), 0);
  s.cur.clear();
  ++s.gen;
  add_state(prog, s, s.cur, 0);
  for (char ch : path) {
    if (s.cur.empty()) return false;
    uint8_t c = static_cast<uint8_t>(ch);
    s.next.clear();
    ++s.gen;
    for (uint32_t pc : s.cur) {
      const GlobInst& in = prog[pc];
      bool ok = false;
      switch (in.op) {
        case GlobInst::Byte: ok = in.byte == c; break;
        case GlobInst::NotSlash: ok = c != '/'; break;
        case GlobInst::AnyByte: ok = true; break;
        case GlobInst::Class: ok = has_byte(p.classes[in.a], c); break;
        default: break;
      }
      if (ok) add_state(prog, s, s.next, pc + 1);
    }
    std::swap(s.cur, s.next);
  }
  for (uint32_t pc : s.cur)
    if (prog[pc].op == GlobInst::Match) return true;
  return false;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// ---- lines and files -------------------------------------------------------

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_unicode_space(uint32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Drops trailing white space (the Unicode White_Space set).
std::string_view trim_white_end(std::string_view s) {
  while (!s.empty()) {
    unsigned char last = static_cast<unsigned char>(s.back());
    if (is_ascii_space(last)) {
      s.remove_suffix(1);
      continue;
    }
    if (last < 0x80) break;
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::string_view ch = s.substr(start);
    if (char_len(s, start) != ch.size() || !is_unicode_space(code_point(ch))) break;
    s.remove_suffix(ch.size());
  }
  return s;
}

// The bytes of a regular file; nothing for a missing, unreadable or special
// file (opened without blocking, so a FIFO cannot stall the walk).
std::optional<std::string> read_regular(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  for (;;) {
    if (got == data.size()) data.resize(got + 4096);
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string p = dir;
  if (!p.empty() && p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The repository folder a ".git" entry stands for: the folder itself, or the
// one a ".git" file names ("gitdir: <path>"). For a linked worktree the
// exclude file lives in the common folder its "commondir" file names.
std::optional<std::string> git_info_folder(const std::string& dir) {
  std::string git = join(dir, ".git");
  struct stat st;
  if (::stat(git.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return git;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto text = read_regular(git);
  if (!text) return std::nullopt;
  std::string_view t = trim_ascii(*text);
  if (t.substr(0, 7) != "gitdir:") return std::nullopt;
  std::string_view target = trim_ascii(t.substr(7));
  if (target.empty()) return std::nullopt;
  std::string gitdir = target[0] == '/' ? std::string(target) : join(dir, target);
  if (auto common = read_regular(join(gitdir, "commondir"))) {
    std::string_view c = trim_ascii(*common);
    if (!c.empty()) return c[0] == '/' ? std::string(c) : join(gitdir, c);
  }
  return gitdir;
}

std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  passwd pw;
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

std::string config_folder(const std::string& home) {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return x;
  return home.empty() ? std::string() : join(home, ".config");
}

bool starts_with_nocase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
  return true;
}

// The value of the first line of the form `excludesfile = <path>` (any case,
// any section, optional quotes, no white space inside the path).
std::optional<std::string> excludes_file_setting(std::string_view config) {
  size_t start = 0;
  while (start <= config.size()) {
    size_t nl = config.find('\n', start);
    if (nl == std::string_view::npos) nl = config.size();
    std::string_view line = trim_ascii(config.substr(start, nl - start));
    start = nl + 1;
    if (!starts_with_nocase(line, "excludesfile")) continue;
    std::string_view rest = trim_ascii(line.substr(12));
    if (rest.empty() || rest[0] != '=') continue;
    rest = trim_ascii(rest.substr(1));
    if (!rest.empty() && rest.front() == '"') rest = trim_ascii(rest.substr(1));
    if (!rest.empty() && rest.back() == '"') rest = trim_ascii(rest.substr(0, rest.size() - 1));
    bool spaced = false;
    for (char c : rest) spaced |= is_ascii_space(static_cast<unsigned char>(c));
    if (rest.empty() || spaced) continue;
    return std::string(rest);
  }
  return std::nullopt;
}

std::optional<std::string> excludes_file_in(const std::string& config_file, const std::string& home) {
  auto text = read_regular(config_file);
  if (!text) return std::nullopt;
  auto value = excludes_file_setting(*text);
  if (!value) return std::nullopt;
  if (!home.empty() && (*value == "~" || value->compare(0, 2, "~/") == 0)) return home + value->substr(1);
  return value;
}

}  // namespace

// ---- public ----------------------------------------------------------------

bool add_ignore_line(IgnoreList& list, std::string_view line) {
  if (!line.empty() && line[0] == '#') return true;
  if (!ends_with(line, "\\ ")) line = trim_white_end(line);
  if (line.empty()) return true;
  IgnorePattern p;
  bool anchored = false;
  if (line.substr(0, 2) == "\\!" || line.substr(0, 2) == "\\#") {
    line.remove_prefix(1);
  } else {
    if (line[0] == '!') {
      p.whitelist = true;
      line.remove_prefix(1);
    }
    if (!line.empty() && line[0] == '/') {
      line.remove_prefix(1);
      anchored = true;
    }
  }
  if (!line.empty() && line.back() == '/') {
    p.only_dir = true;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\\') line.remove_suffix(1);
  }
  std::string glob(line);
  // Without a slash a pattern matches at any depth.
  if (!anchored && line.find('/') == std::string_view::npos && glob.compare(0, 3, "**/") != 0 && glob != "**")
    glob.insert(0, "**/");
  // "dir/**" matches what is inside dir, not dir itself.
  if (ends_with(glob, "/**")) glob += "/*";
  Parser parser{glob, p.classes};
  if (!parser.parse()) return false;
  compile(p, parser.stack[0]);
  list.patterns.push_back(std::move(p));
  return true;
}

void add_ignore_text(IgnoreList& list, std::string_view text) {
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return;
    if (first)
      while (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    first = false;
    add_ignore_line(list, line);
  }
}

bool add_ignore_file(IgnoreList& list, const fs::path& file) {
  auto text = read_regular(file.native());
  if (!text) return false;
  add_ignore_text(list, *text);
  return true;
}

bool pattern_matches(const IgnorePattern& p, std::string_view path) {
  switch (p.kind) {
    case IgnorePattern::Kind::Exact: return path == p.literal;
    case IgnorePattern::Kind::Basename:
      return path == p.literal ||
             (path.size() > p.literal.size() && ends_with(path, p.literal) &&
              path[path.size() - p.literal.size() - 1] == '/');
    case IgnorePattern::Kind::BasenameSuffix: {
      size_t slash = path.rfind('/');
      std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
      return ends_with(base, p.literal);
    }
    case IgnorePattern::Kind::Program: return run_program(p, path);
  }
  return false;
}

IgnoreVerdict match_list(const IgnoreList& list, std::string_view path, bool is_dir) {
  for (size_t i = list.patterns.size(); i-- > 0;) {
    const IgnorePattern& p = list.patterns[i];
    if (p.only_dir && !is_dir) continue;
    if (pattern_matches(p, path)) return p.whitelist ? IgnoreVerdict::Whitelist : IgnoreVerdict::Ignore;
  }
  return IgnoreVerdict::None;
}

IgnoreVerdict IgnoreStack::match(std::string_view path, size_t rel_start, bool is_dir) const {
  std::string_view rel = path.substr(rel_start);
  if (!overrides.empty()) {
    // An override glob was added as "!glob": its whitelist means "leave out".
    IgnoreVerdict v = match_list(overrides, rel, is_dir);
    if (v != IgnoreVerdict::None) return v == IgnoreVerdict::Whitelist ? IgnoreVerdict::Ignore : IgnoreVerdict::Whitelist;
  }
  bool scratch_ready = false;
  for (IgnoreList IgnoreFolder::*kind : {&IgnoreFolder::dot_ignore, &IgnoreFolder::gitignore, &IgnoreFolder::exclude}) {
    for (size_t i = folders.size(); i-- > 0;) {
      const IgnoreList& list = folders[i].*kind;
      if (list.empty()) continue;
      IgnoreVerdict v = match_list(list, path.substr(folders[i].start), is_dir);
      if (v != IgnoreVerdict::None) return v;
    }
    for (size_t i = above.size(); i-- > 0;) {
      const IgnoreList& list = above[i].*kind;
      if (list.empty()) continue;
      if (!scratch_ready) {
        scratch_.assign(root_from_top);
        scratch_.append(rel);
        scratch_ready = true;
      }
      IgnoreVerdict v = match_list(list, std::string_view(scratch_).substr(above[i].start), is_dir);
      if (v != IgnoreVerdict::None) return v;
    }
  }
  if (global.empty()) return IgnoreVerdict::None;
  // The global file sees the path as walked, without "./" or a leading "/".
  std::string_view g = path;
  for (int k = 0; k < 2 && g.substr(0, 2) == "./"; ++k) g.remove_prefix(2);
  if (!g.empty() && g[0] == '/') g.remove_prefix(1);
  return match_list(global, g, is_dir);
}

void load_ignore_folder(IgnoreFolder& folder, const std::string& dir, bool has_dot_ignore, bool has_gitignore,
                        bool has_git) {
  if (has_dot_ignore) add_ignore_file(folder.dot_ignore, join(dir, ".ignore"));
  if (has_gitignore) add_ignore_file(folder.gitignore, join(dir, ".gitignore"));
  if (has_git)
    if (auto info = git_info_folder(dir)) add_ignore_file(folder.exclude, join(*info, "info/exclude"));
}

void load_outer_ignores(IgnoreStack& stack, const fs::path& root) {
  fs::path global = global_excludes_path();
  if (!global.empty()) add_ignore_file(stack.global, global);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
  if (!real) return;
  std::string canon = real.get();
  if (canon.empty() || canon[0] != '/' || canon == "/") return;
  stack.root_from_top = canon.substr(1) + "/";
  for (size_t k = 0; k < canon.size(); ++k) {
    if (canon[k] != '/') continue;
    IgnoreFolder f;
    f.start = k;
    load_ignore_folder(f, k == 0 ? std::string("/") : canon.substr(0, k), true, true, true);
    if (!f.empty()) stack.above.push_back(std::move(f));
  }
}

fs::path global_excludes_path() {
  std::string home = home_folder();
  std::string config = config_folder(home);
  if (!home.empty())
    if (auto v = excludes_file_in(join(home, ".gitconfig"), home)) return *v;
  if (!config.empty()) {
    if (auto v = excludes_file_in(join(config, "git/config"), home)) return *v;
    return join(config, "git/ignore");
  }
  return {};
}

}  // namespace velmora
