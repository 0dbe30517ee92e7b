#include "discover/repo_path.h"

#include <sys/stat.h>

#include <string>

namespace velmora {

RepoPath classify_repo_path(const std::filesystem::path& root, std::string_view relative) {
  if (relative.starts_with('/')) return RepoPath::Absolute;
  // One pass in the order the system resolves the path: a ".." must not
  // leave the root, and no entry on the way may be a link. With no link
  // before it, a ".." goes back where the text says. A missing entry ends
  // the look at the disk (nothing can be read behind it), not the count.
  std::string at = root.native();
  size_t depth = 0;
  bool on_disk = true;
  size_t i = 0;
  while (i <= relative.size()) {
    size_t j = relative.find('/', i);
    if (j == std::string_view::npos) j = relative.size();
    const std::string_view part = relative.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return RepoPath::ClimbsOut;
      --depth;
    } else {
      ++depth;
    }
    if (!at.empty() && at.back() != '/') at += '/';
    at += part;
    if (!on_disk || part == "..") continue;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      on_disk = false;
    } else if (S_ISLNK(st.st_mode)) {
      return RepoPath::Link;
    }
  }
  return RepoPath::Inside;
}

std::string_view repo_path_reason(RepoPath verdict) {
  switch (verdict) {
    case RepoPath::Inside: return "";
    case RepoPath::Absolute: return "an absolute path, outside the repository";
    case RepoPath::ClimbsOut: return "climbs out of the repository";
    case RepoPath::Link: return "goes through a symbolic link, which is not followed";
  }
  return "";
}

}  // namespace velmora
