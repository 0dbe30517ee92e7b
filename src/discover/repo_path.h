// Whether a path named by outside input (a diff's file header) stays inside
// the repository. Such paths are repository-relative: an absolute path, a
// ".." that climbs above the root, or a path that crosses a symbolic link
// (links are not followed, as in the walk) does not name a file of the
// repository. Only the lexical form and the entries below the root are
// looked at; the root itself may be reached through a link.
#pragma once
#include <filesystem>
#include <string_view>

namespace velmora {

enum class RepoPath {
  Inside,     // relative, stays below the root, no link on the way
  Absolute,   // begins with "/"
  ClimbsOut,  // a ".." leaves the root
  Link,       // a component below the root is a symbolic link
};

RepoPath classify_repo_path(const std::filesystem::path& root, std::string_view relative);

// The reason shown for a path that is not Inside ("" for Inside).
std::string_view repo_path_reason(RepoPath verdict);

}  // namespace velmora
