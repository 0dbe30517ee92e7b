// The ignore stack: every list that decides whether a walked entry is
// ignored, in precedence order, and the loading of the lists of a folder, of
// the folders above the root and of the user's global excludes file.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "discover/ignore_file.h"

namespace velmora {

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
