// Text helpers shared by every module: line splitting with CRLF handling,
// UTF-8 checks and lossy decoding, whole-file reads with the OS error as cause.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora {

// Lines end at "\n"; one "\r" right before it is removed; a last line without
// a newline counts; a final newline does not start an empty line; "" has none.
std::vector<std::string_view> split_lines(std::string_view text);

bool is_valid_utf8(std::string_view s);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view s);
// Number of Unicode scalar values of valid UTF-8 text.
size_t utf8_length(std::string_view s);
// The first n scalar values of valid UTF-8 text.
std::string_view utf8_prefix(std::string_view s, size_t n);
// Valid UTF-8 text without its trailing Unicode white space.
std::string_view trim_end(std::string_view s);
// The code point at s[i] (i < s.size()) and its byte length in `len`. Lenient:
// a byte that starts no complete lead-and-continuation sequence reads as
// itself, one byte long, so every byte string decodes and never stalls.
char32_t utf8_char_at(std::string_view s, size_t i, size_t& len);
// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

// What reading a FIFO means: files met in a source tree must never block the
// run, so a FIFO reads as empty; an input the user names on the command line
// (a diff, a case list) may be a pipe such as bash's <(git diff), read to its
// end.
enum class Fifo { Empty, Follow };

// What may be read besides regular files: anything (a FIFO as `Fifo` says,
// a device to its end), or nothing more (a device such as /dev/zero never
// ends). The kind is checked on the opened file, not on the path.
enum class Special { Read, Refuse };
constexpr std::string_view kNotRegular = "is not a regular file";

// The whole file as bytes. The error message is empty; the cause is the OS
// error text ("No such file or directory (os error 2)"). A directory fails
// with its OS error; what `Special::Refuse` refuses fails with the message
// kNotRegular and no cause.
Result<std::string> read_file_bytes(const std::filesystem::path& path, Fifo fifo = Fifo::Empty,
                                    Special special = Special::Read);
// The same into `data`, whose memory is reused (a reader of many files keeps
// one buffer); nothing on success, else the error as above, `data` then
// holding what was read.
std::optional<Error> read_file_bytes_into(const std::filesystem::path& path, std::string& data,
                                          Fifo fifo = Fifo::Empty, Special special = Special::Read);
// The whole file as UTF-8 text; invalid content fails with the cause
// "stream did not contain valid UTF-8".
Result<std::string> read_file_utf8(const std::filesystem::path& path, Fifo fifo = Fifo::Empty,
                                   Special special = Special::Read);

// Whether the text holds a C0 control byte or DEL (CR and LF among them).
bool has_control_byte(std::string_view s);
// Text from outside (a service's answer, a path) made safe to print on one
// line: C0 control bytes and DEL become \n, \r, \t or \xNN, C1 control
// characters become \u0080 to \u009f; everything else, backslashes
// included, stays as it is. Expects UTF-8 (decode lossily first).
std::string escape_controls(std::string_view s);

// Replaces `path` with `data`: written to a temporary file beside it, then
// renamed over it, so a reader never sees half a file. On failure the error
// message is empty and the cause is the OS error text.
std::optional<Error> write_file_atomic(const std::filesystem::path& path, std::string_view data);

// The display text of a path (lossy UTF-8).
std::string path_text(const std::filesystem::path& p);

// A path as text and Markdown reports print it: unchanged unless it holds a
// control character (C0, DEL or C1), which could forge report lines or reach
// the terminal as an escape sequence. Such a path is quoted C-style as git
// quotes names: inside double quotes, \" \\ \a \b \t \n \v \f \r, and every
// other byte of a control character as three octal digits (\033).
std::string quoted_path(std::string_view path);

// The OS error text for errno e, with its code: "Permission denied (os error 13)".
std::string os_error_text(int e);

}  // namespace velmora
