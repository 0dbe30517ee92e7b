// Placeholder walk without ignore files; the gitignore-aware walker replaces it.
#include "engine/walk.h"

#include <system_error>

#include "engine/lang.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Exact, case-sensitive match against a fixed list of directory names to skip.
bool pruned(const std::string& name) {
  static const char* names[] = {"node_modules", "__pycache__", "venv", ".venv", "dist", "build",
                                "target", ".claude", ".codegraph", ".worktrees"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Recurses depth-first in directory iteration order, with no sorting. An error opening or
// advancing a directory ends only that directory's listing, and hidden names are tested before
// pruning. symlink_status keeps symbolic links from being followed or returned, and a file is kept
// only when lang_from_path recognises it.
void walk_dir(const fs::path& dir, bool skip_hidden, bool prune, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::string name = e.path().filename().native();
    if (skip_hidden && !name.empty() && name[0] == '.') continue;
    std::error_code ec2;
    auto st = e.symlink_status(ec2);
    if (ec2) continue;
    if (fs::is_directory(st)) {
      if (prune && pruned(name)) continue;
      walk_dir(e.path(), skip_hidden, prune, out);
    } else if (fs::is_regular_file(st) && lang_from_path(e.path())) {
      out.push_back(e.path());
    }
  }
}

}  // namespace

std::vector<fs::path> walk_files(const fs::path& root, const std::vector<std::string>&) {
  std::vector<fs::path> out;
  std::error_code ec;
  // fs::status follows a symlinked root, and a root that is a file is returned alone when its
  // language is known.
  auto st = fs::status(root, ec);
  if (ec) return out;
  if (fs::is_regular_file(st)) {
    if (lang_from_path(root)) out.push_back(root);
    return out;
  }
  walk_dir(root, true, true, out);
  return out;
}

// This walk keeps hidden entries and pruned directory names.
std::vector<fs::path> walk_plain(const fs::path& root) {
  std::vector<fs::path> out;
  walk_dir(root, false, false, out);
  return out;
}

}  // namespace velmora
