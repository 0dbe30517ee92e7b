#include "discover/diff_reader.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/decimal.h"
#include "base/text.h"

namespace velmora {

namespace {

// The first white-space separated piece of `s` that begins with "+".
std::optional<std::string_view> first_plus_piece(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len;
    if (is_unicode_space(utf8_char_at(s, i, len))) {
      i += len;
      continue;
    }
    size_t start = i;
    while (i < s.size() && !is_unicode_space(utf8_char_at(s, i, len))) i += len;
    if (s[start] == '+') return s.substr(start, i - start);
  }
  return std::nullopt;
}

// The new-side start line of a hunk header (the text after "@@ "); 1 when
// the number is missing, malformed or beyond 32 bits.
uint32_t hunk_start(std::string_view rest) {
  std::string_view piece = first_plus_piece(rest).value_or("+1");
  piece.remove_prefix(1);
  piece = piece.substr(0, piece.find(','));
  uint64_t start = 1;
  parse_decimal(piece, std::numeric_limits<uint32_t>::max(), start);
  return static_cast<uint32_t>(start);
}

struct Reader {
  AddedRanges out;
  std::optional<std::string> file;
  // The new-file number of the next line; only a hunk header resets it. Kept
  // wide so that a hunk starting near the top of the 32-bit range cannot wrap
  // around and yield a range running backwards; ranges are clamped instead.
  uint64_t line = 0;
  std::optional<uint64_t> run_start;

  static uint32_t clamp(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
  }
  void close_run() {
    if (run_start && file) out[*file].emplace_back(clamp(*run_start), clamp(line == 0 ? 0 : line - 1));
    run_start.reset();
  }
  void advance() { ++line; }

  void read(std::string_view l) {
    if (l.starts_with("+++ ")) {
      close_run();
      std::string_view path = l.substr(4);
      path = path.substr(0, path.find('\t'));
      if (path == "/dev/null") {
        file.reset();
      } else {
        if (path.starts_with("b/")) path.remove_prefix(2);
        file = std::string(path);
      }
    } else if (l.starts_with("@@ ")) {
      close_run();
      line = hunk_start(l.substr(3));
    } else if (!file) {
      return;
    } else if (!l.empty() && l[0] == '+') {
      if (!run_start) run_start = line;
      advance();
    } else if (!l.empty() && (l[0] == '-' || l[0] == '\\')) {
      close_run();
    } else {
      close_run();
      advance();
    }
  }
};

}  // namespace

AddedRanges added_ranges(std::string_view text) {
  Reader r;
  for (std::string_view l : split_lines(text)) r.read(l);
  r.close_run();
  return std::move(r.out);
}

}  // namespace velmora
