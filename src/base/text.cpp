/*
 * Text helpers: line splitting, UTF-8 validation and lossy repair, counting and cutting by code
 * point, Unicode trimming, whole-file reads and atomic writes, and escaping of control characters
 * for display. Validation and repair share one sequence decoder, so they agree on what is invalid.
 * File functions return an Error with an empty message and the operating-system text as its cause,
 * leaving the message to the caller.
 */
#include "base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

// Splits on "\n" and drops one "\r" before it, so "a\r\nb\n" gives "a" and "b". A final newline
// adds no empty line and empty text gives none, but "\n\n" gives two empty lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    size_t end = nl;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = nl + 1;
  }
  return lines;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; sets
// `bad` to the length of the maximal invalid subpart in that case.
size_t utf8_seq(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // Lead bytes C0, C1 and those above F4 are never valid. E0, ED, F0 and F4 narrow the first
  // continuation byte, which excludes overlong forms, surrogates and code points past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c == 0xE0) { need = 2; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) need = 2;
  else if (c == 0xED) { need = 2; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) need = 2;
  else if (c == 0xF0) { need = 3; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) need = 3;
  else if (c == 0xF4) { need = 3; hi = 0x8F; }
  else return 0;
  for (size_t k = 1; k <= need; ++k) {
    // Input that ends mid-sequence is invalid, with `bad` set to the bytes present, so a trailing
    // E2 82 becomes one replacement character.
    if (i + k >= s.size()) { bad = k; return 0; }
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // A continuation byte out of range ends the invalid part before it: for F0 80, `bad` is 1, and
    // the 80 is then replaced on its own.
    if (d < l || d > h) { bad = k; return 0; }
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  size_t i = 0, bad;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    size_t n = utf8_seq(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  // Valid input is copied whole, skipping the rebuild sequence by sequence.
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0, bad;
  while (i < s.size()) {
    size_t n = utf8_seq(s, i, bad);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // U+FFFD replaces each maximal invalid subpart.
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

// Counts bytes that are not continuation bytes (10xxxxxx), which is the code point count for valid
// UTF-8.
size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Returns the bytes before the (n+1)th lead byte, so "héllo" with n 2 gives "hé". An n at or past
// the count gives the whole string.
std::string_view utf8_prefix(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return s.substr(0, i);
      ++count;
    }
    ++i;
  }
  return s;
}

char32_t utf8_char_at(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  // A sequence cut short by the end of `s`, or by a bad continuation byte, decodes as its lead
  // byte alone with length 1.
  size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (need == 0 || i + need >= s.size()) return c;
  // Shifting 0x3F right by `need` keeps 5, 4 or 3 payload bits for 2-, 3- or 4-byte sequences.
  char32_t cp = c & (0x3F >> need);
  for (size_t k = 1; k <= need; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return c;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  len = need + 1;
  return cp;
}

// The characters with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_end(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t len;
    char32_t c = utf8_char_at(s, start, len);
    // Stops on a character that does not end exactly at `end`, such as an invalid tail, so invalid
    // bytes are never trimmed.
    if (start + len != end || !is_unicode_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string os_error_text(int e) {
  return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")";
}

std::optional<Error> write_file_atomic(const std::filesystem::path& path, std::string_view data) {
  auto os_fail = [](int e) { return std::optional<Error>(Error{"", {os_error_text(e)}}); };
  std::filesystem::path tmp = path;
  // The temporary file sits next to the target, so the rename replaces the target in one step and
  // readers see either the old or the new contents.
  tmp += ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return os_fail(errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return os_fail(e);
    }
    done += static_cast<size_t>(n);
  }
  // A failed close or rename reports its errno and removes the temporary file.
  if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return os_fail(e);
  }
  return std::nullopt;
}

std::optional<Error> read_file_bytes_into(const std::filesystem::path& path, std::string& data, Fifo fifo,
                                          Special special) {
  data.clear();
  // Opening without blocking keeps a FIFO with no writer from hanging the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error{"", {os_error_text(errno)}};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return Error{"", {os_error_text(e)}};
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Error{"", {os_error_text(EISDIR)}};
  }
  // Special::Refuse turns any non-regular file into the kNotRegular message with no cause.
  if (special == Special::Refuse && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{std::string(kNotRegular), {}};
  }
  // A FIFO or device opened without blocking reads as empty instead of hanging.
  if (!S_ISREG(st.st_mode)) {
    int flags = ::fcntl(fd, F_GETFL);
    // With Fifo::Empty a FIFO gives empty data and success. Other non-regular files get blocking
    // reads back before reading.
    if (S_ISFIFO(st.st_mode) && fifo == Fifo::Empty) {
      ::close(fd);
      return std::nullopt;
    }
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  // Straight into the buffer: a regular file in one read of its stated size
  // and one more that finds the end (it may have grown meanwhile), anything
  // else in 64 KiB steps.
  size_t want = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  for (;;) {
    size_t have = data.size();
    // Capacity at least doubles, so repeated 64 KiB steps stay amortised linear.
    if (data.capacity() < have + want) data.reserve(std::max(have + want, 2 * data.capacity()));
    // For a 10-byte file the first read asks for 11 and gets 10, and the second gets 0 and ends
    // the loop.
    data.resize(have + want);
    ssize_t n = ::read(fd, data.data() + have, want);
    if (n < 0) {
      // On error the buffer is cut back to the data already read, and EINTR retries the same step.
      data.resize(have);
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Error{"", {os_error_text(e)}};
    }
    data.resize(have + static_cast<size_t>(n));
    if (n == 0) break;
    want = 65536;
  }
  ::close(fd);
  return std::nullopt;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, Fifo fifo, Special special) {
  std::string data;
  if (auto err = read_file_bytes_into(path, data, fifo, special)) return Result<std::string>::fail(std::move(*err));
  return Result<std::string>::ok(std::move(data));
}

Result<std::string> read_file_utf8(const std::filesystem::path& path, Fifo fifo, Special special) {
  auto r = read_file_bytes(path, fifo, special);
  // Bytes that are not valid UTF-8 become an error with that text as its cause.
  if (r.is_ok() && !is_valid_utf8(*r.value))
    return Result<std::string>::fail({"", {"stream did not contain valid UTF-8"}});
  return r;
}

// Path bytes that are not UTF-8 show as U+FFFD.
std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

namespace {

// The length of the control character at s[i] (1 for C0 and DEL, 2 for C1 in
// UTF-8), or 0.
size_t control_at(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  // C0 and DEL take one byte, and C1 controls (U+0080 to U+009F) take the two bytes C2 80 to C2
  // 9F.
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(s[i + 1]) <= 0x9F)
    return 2;
  return 0;
}

// The letter of C's escape for a control character, or 0.
char escape_letter(char c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\v': return 'v';
    case '\f': return 'f';
    case '\r': return 'r';
    default: return 0;
  }
}

}  // namespace

// Looks only for single-byte controls; C1 is not checked.
bool has_control_byte(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string escape_controls(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = control_at(s, i);
    if (n == 0) {
      out += s[i++];
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i + n - 1]);  // C1: the byte after 0xC2
    if (n == 1 && (c == '\n' || c == '\r' || c == '\t')) {
      out += '\\';
      out += escape_letter(static_cast<char>(c));
    } else {
      out += n == 1 ? "\\x" : "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
    i += n;
  }
  return out;
}

// A path with no control character is returned unchanged, even when it holds quotes or
// backslashes.
std::string quoted_path(std::string_view path) {
  bool control = false;
  for (size_t i = 0; i < path.size() && !control; ++i) control = control_at(path, i) != 0;
  if (!control) return std::string(path);
  std::string out = "\"";
  for (size_t i = 0; i < path.size();) {
    const size_t n = control_at(path, i);
    const char c = path[i];
    if (n == 0) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
      ++i;
      continue;
    }
    // Controls with a C escape letter use it, and the rest are written byte by byte in octal: 0x1B
    // gives \033, and C2 80 gives \302\200.
    if (char letter = n == 1 ? escape_letter(c) : 0) {
      out += '\\';
      out += letter;
    } else {
      for (size_t k = 0; k < n; ++k) {
        auto b = static_cast<unsigned char>(path[i + k]);
        out += '\\';
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
      }
    }
    i += n;
  }
  out += '"';
  return out;
}

}  // namespace velmora
