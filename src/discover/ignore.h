// Ignore rules in gitignore syntax: one compiled pattern list per ignore file,
// and the stack of lists the walker consults for every entry.
//
// Pattern semantics: "#" comments, blank lines, trailing white space trimmed
// unless the line ends in "\ ", backslash escapes, "!" negation, anchoring by a
// leading or inner "/", a trailing "/" for folders only, "*" and "?" that never
// cross "/", "[...]" classes with ranges and "!"/"^" negation, "{a,b}"
// alternatives, and "**" as a leading, inner or trailing component (elsewhere
// it acts as "*"). Matching is on path bytes relative to the list's folder; the
// last matching pattern of a list decides. A path is matched on its own: the
// walker gets "a file in an ignored folder stays ignored" by never entering
// ignored folders.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class IgnoreVerdict : uint8_t { None, Ignore, Whitelist };

// One step of a pattern's matching program (a tiny NFA over bytes).
struct GlobInst {
  enum Op : uint8_t { Byte, NotSlash, AnyByte, Class, Split, Jump, Match };
  Op op;
  uint8_t byte = 0;
  uint32_t a = 0, b = 0;  // Class: a = class index; Split: both targets; Jump: a
};

// One compiled pattern line. Most lines reduce to a literal test on the whole
// path or on its last component; the rest run the program.
struct IgnorePattern {
  enum class Kind : uint8_t { Exact, Basename, BasenameSuffix, Program };
  Kind kind = Kind::Program;
  bool whitelist = false;  // "!" line: re-includes
  bool only_dir = false;   // trailing "/": folders only
  std::string literal;     // Exact, Basename, BasenameSuffix
  std::vector<GlobInst> program;
  std::vector<std::array<uint64_t, 4>> classes;  // byte sets of "[...]"
};

// The patterns of one ignore file (or of the override globs), in line order.
struct IgnoreList {
  std::vector<IgnorePattern> patterns;
  bool empty() const { return patterns.empty(); }
};

// Adds one line in gitignore syntax. Blank lines and comments add nothing;
// a line that does not parse (unclosed "[" or "{", reversed range, trailing
// lone backslash, nested "{") is dropped and false is returned.
bool add_ignore_line(IgnoreList& list, std::string_view line);

// Adds every line of an ignore file's content ("\n" or "\r\n" line ends, a
// leading byte-order mark skipped). Reading stops at the first line that is
// not valid UTF-8.
void add_ignore_text(IgnoreList& list, std::string_view text);

// Reads and adds an ignore file; a missing, unreadable or non-regular file
// (a FIFO is never opened for reading) adds nothing. Returns whether it was read.
bool add_ignore_file(IgnoreList& list, const std::filesystem::path& file);

// Whether a single pattern matches `path` (ignoring its folder-only flag).
bool pattern_matches(const IgnorePattern& p, std::string_view path);

// The verdict of the last pattern matching `path` (relative to the list's
// folder, no leading "./"); folder-only patterns need `is_dir`.
IgnoreVerdict match_list(const IgnoreList& list, std::string_view path, bool is_dir);

// The ignore files of one folder. `start` is where the path relative to this
// folder begins inside the path handed to IgnoreStack::match (for folders
// above the root, inside the root's path relative to the file system root).
struct IgnoreFolder {
  size_t start = 0;
  IgnoreList dot_ignore;  // .ignore
  IgnoreList gitignore;   // .gitignore
  IgnoreList exclude;     // .git/info/exclude
  bool empty() const { return dot_ignore.empty() && gitignore.empty() && exclude.empty(); }
};

// Everything that decides whether a walked entry is ignored. Precedence:
// overrides first (a match there is final); then the .ignore files, deepest
// folder first, then the .gitignore files, then the exclude files, each kind
// consulted as a whole before the next; then the global excludes file. The
// first list with a matching pattern decides.
struct IgnoreStack {
  IgnoreList overrides;              // --exclude globs, relative to the root; a match ignores
  std::vector<IgnoreFolder> above;   // folders above the root, outermost first
  std::string root_from_top;         // canonical root without its leading "/", plus "/" ("" for "/")
  std::vector<IgnoreFolder> folders; // the root and the folders being walked, outermost first
  IgnoreList global;                 // the user's global excludes file

  // `path` is the entry's path as walked, `rel_start` where the part
  // relative to the root begins.
  IgnoreVerdict match(std::string_view path, size_t rel_start, bool is_dir) const;

 private:
  mutable std::string scratch_;  // root_from_top + relative path, for the folders above
};

// Reads the ignore files of `dir` into `folder` (.ignore, .gitignore and, when
// `dir` holds a ".git" folder or a ".git" file pointing at one, the exclude
// file of that repository). `has_*` tell whether the listing showed the
// entries, so that absent files cost no system call.
void load_ignore_folder(IgnoreFolder& folder, const std::string& dir, bool has_dot_ignore, bool has_gitignore,
                        bool has_git);

// Fills `above` and `root_from_top` for the folders above `root` (its
// canonical path), and `global` from the user's git configuration.
void load_outer_ignores(IgnoreStack& stack, const std::filesystem::path& root);

// The user's global excludes file: core.excludesFile from ~/.gitconfig, else
// from $XDG_CONFIG_HOME/git/config (or ~/.config/git/config), with "~"
// expanded; else $XDG_CONFIG_HOME/git/ignore, else ~/.config/git/ignore.
// Empty when there is no home folder to go by.
std::filesystem::path global_excludes_path();

}  // namespace velmora
