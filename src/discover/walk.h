// Finding source files below a root folder.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/lang.h"

namespace velmora {

// The source files below `root` (root joined with the relative components),
// in the order the file system lists them, honouring .gitignore and .ignore
// files (in the root, below it and above it, in a git repository or not),
// .git/info/exclude, the user's global git excludes file, hidden-entry and
// pruned-folder rules and the `excludes` override globs (gitignore syntax,
// relative to the root; a glob that does not parse is dropped). Never fails:
// whatever cannot be read is skipped. A root that is itself a source file
// yields just that file. Only files of the languages in `langs` are yielded.
std::vector<std::filesystem::path> walk_files(const std::filesystem::path& root,
                                              const std::vector<std::string>& excludes,
                                              LangSet langs = kDefaultLangs);

// The plain recursive walk of the mutation report: every regular file below
// `root` whose extension names a default language, hidden entries included, no ignore
// files, no pruning, symbolic links not followed, listing order.
std::vector<std::filesystem::path> walk_plain(const std::filesystem::path& root);

}  // namespace velmora
