// The rules of one ignore file (or of the override globs): gitignore line
// syntax over the globs of `glob.h`, and the verdict of the list for a path.
//
// Line syntax: "#" comments, blank lines, trailing white space trimmed unless
// the line ends in "\ ", "\!" and "\#" for a literal first character, "!"
// negation, anchoring by a leading or inner "/" (otherwise the glob matches
// at any depth), a trailing "/" for folders only, and "dir/**" matching what
// is inside dir. Matching is on path bytes relative to the list's folder; the
// last matching line decides. A path is matched on its own: the walker gets
// "a file in an ignored folder stays ignored" by never entering ignored folders.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "discover/glob_set.h"

namespace velmora {

enum class IgnoreVerdict : uint8_t { None, Ignore, Whitelist };

// The lines of one ignore file, in line order.
struct IgnoreList {
  std::vector<GlobSetItem> patterns;
  std::vector<bool> whitelist;  // by pattern: a "!" line re-includes
  // Built from `patterns` on the first match after a change; a list is
  // filled and matched on one thread.
  mutable std::shared_ptr<const GlobSet> set;
  bool empty() const { return patterns.empty(); }
};

// Adds one line. Blank lines and comments add nothing. A line whose glob
// does not parse (unclosed "[" or "{", reversed range, trailing lone
// backslash, nested "{") adds nothing and is returned as an error:
// `invalid glob "<line>"`, with the reason as its cause.
std::optional<Error> add_ignore_line(IgnoreList& list, std::string_view line);

// Adds every line of an ignore file's content ("\n" or "\r\n" line ends, a
// leading byte-order mark skipped); lines that do not parse are left out, as
// git leaves them. Reading stops at the first line that is not valid UTF-8.
void add_ignore_text(IgnoreList& list, std::string_view text);

// Reads and adds an ignore file; a missing, unreadable or non-regular file
// (a FIFO or device is never read) adds nothing. Returns whether it was read.
bool add_ignore_file(IgnoreList& list, const std::filesystem::path& file);

// The bytes of a regular file (following links); nothing for a missing,
// unreadable or special file, so a link to a device or FIFO cannot stall a walk.
std::optional<std::string> read_regular_file(const std::filesystem::path& file);

// The verdict of the last pattern matching `path` (relative to the list's
// folder, no leading "./"); folder-only patterns need `is_dir`.
IgnoreVerdict match_list(const IgnoreList& list, std::string_view path, bool is_dir);

// Whether the list puts `path` (a file, relative to the list's folder) aside
// as a walk would: the file or one of the folders above it matches a line
// that is not a "!" line (a "!" line re-includes only the path it matches).
bool listed_with_folders(const IgnoreList& list, std::string_view path);

// Why an `--exclude` glob is refused (`invalid exclude glob "<glob>"`, the
// reason as cause), or nothing when it parses. The walk itself leaves such a
// glob out; callers that want to refuse it ask here first.
std::optional<Error> exclude_glob_error(std::string_view glob);

}  // namespace velmora
