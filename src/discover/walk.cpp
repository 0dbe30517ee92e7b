// The two directory walks: the ignore-aware one that finds a tree's sources
// and the plain recursive one of the mutation report.
//
// Both list each folder whole with opendir/readdir (the entry type comes from
// d_type; lstat only when the file system does not fill it), then visit the
// entries in listing order, descending into a folder as soon as it is met. An
// explicit stack of listings replaces recursion, so depth costs no call stack.
// Entries are never followed through symbolic links; FIFOs, sockets and
// devices are neither yielded nor opened.
#include "discover/walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "discover/ignore.h"
#include "base/lang.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

enum class EntryType : uint8_t { Dir, File, Other };

struct Entry {
  uint32_t name_at;
  uint32_t name_len;
  unsigned char d_type;
};

// One folder being visited: its listing and where the next entry is.
struct Level {
  std::string names;  // entry names, back to back
  std::vector<Entry> entries;
  size_t next = 0;
  size_t prefix_len = 0;  // length of "<folder path>/" in the path buffer
  bool has_folder = false;  // pushed an IgnoreFolder
};

// Reads the listing of `dir` into `level`; false when it cannot be read.
bool list_folder(const std::string& dir, Level& level) {
  level.names.clear();
  level.entries.clear();
  level.next = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    level.entries.push_back(Entry{static_cast<uint32_t>(level.names.size()), static_cast<uint32_t>(name.size()),
                                  e->d_type});
    level.names.append(name);
  }
  ::closedir(d);
  return true;
}

EntryType entry_type(unsigned char d_type, const std::string& path) {
  switch (d_type) {
    case DT_DIR: return EntryType::Dir;
    case DT_REG: return EntryType::File;
    case DT_UNKNOWN: break;
    default: return EntryType::Other;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryType::Other;
  if (S_ISDIR(st.st_mode)) return EntryType::Dir;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  return EntryType::Other;
}

bool is_pruned(std::string_view name) {
  static constexpr std::string_view names[] = {"node_modules", "__pycache__", "venv",    ".venv",      "dist",
                                               "build",        "target",      ".claude", ".codegraph", ".worktrees"};
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// Whether a file name may carry a source extension at all; saves building a
// path for the many files that plainly do not (".json", ".md", ".js", ...).
bool maybe_source(std::string_view name) {
  char last = name.empty() ? 0 : name.back();
  return last == 'y' || last == 's' || last == 'x';
}

// Which of the names an ignore stack cares about the listing shows.
struct IgnoreNames {
  bool dot_ignore = false, gitignore = false, git = false;
};

IgnoreNames ignore_names(const Level& level) {
  IgnoreNames found;
  for (const Entry& e : level.entries) {
    if (level.names[e.name_at] != '.') continue;
    std::string_view name = std::string_view(level.names).substr(e.name_at, e.name_len);
    found.dot_ignore |= name == ".ignore";
    found.gitignore |= name == ".gitignore";
    found.git |= name == ".git";
  }
  return found;
}

// The walk shared by both entry points; `ignores` is null for the plain walk.
struct Walker {
  IgnoreStack* ignores = nullptr;
  LangSet langs = kDefaultLangs;
  std::string path;  // the current entry's path as walked
  size_t rel_start = 0;
  std::vector<Level> levels;  // levels[0..depth) are live; the rest keep their capacity
  size_t depth = 0;
  std::vector<fs::path> out;

  // Lists the folder whose path is in `path` and makes it the current level.
  void enter(size_t prefix_len) {
    if (levels.size() == depth) levels.emplace_back();
    Level& level = levels[depth];
    if (!list_folder(path, level)) return;  // unreadable: silently nothing
    level.prefix_len = prefix_len;
    level.has_folder = false;
    if (ignores) {
      IgnoreNames found = ignore_names(level);
      if (found.dot_ignore || found.gitignore || found.git) {
        IgnoreFolder folder;
        folder.start = prefix_len;
        load_ignore_folder(folder, path, found.dot_ignore, found.gitignore, found.git);
        if (!folder.empty()) {
          ignores->folders.push_back(std::move(folder));
          level.has_folder = true;
        }
      }
    }
    ++depth;
  }

  void leave() {
    --depth;
    if (levels[depth].has_folder) ignores->folders.pop_back();
  }

  // Whether the walk skips this entry (below the root only).
  bool skipped(std::string_view name, bool is_dir) const {
    if (!ignores) return false;
    IgnoreVerdict v = ignores->match(path, rel_start, is_dir);
    if (v == IgnoreVerdict::Ignore) return true;
    // Hidden entries go unless an ignore file re-includes them.
    if (v == IgnoreVerdict::None && name[0] == '.') return true;
    return is_pruned(name);
  }

  void run() {
    while (depth > 0) {
      Level& level = levels[depth - 1];
      if (level.next == level.entries.size()) {
        leave();
        continue;
      }
      const Entry e = level.entries[level.next++];
      path.resize(level.prefix_len);
      path.append(level.names, e.name_at, e.name_len);
      std::string_view name(path.data() + level.prefix_len, e.name_len);
      EntryType type = entry_type(e.d_type, path);
      if (type == EntryType::Other) continue;
      bool is_dir = type == EntryType::Dir;
      if (skipped(name, is_dir)) continue;
      if (is_dir) {
        size_t prefix = path.size() + 1;
        enter(prefix);
        path.push_back('/');  // keeps prefix_len consistent for the next entries
      } else if (maybe_source(name)) {
        fs::path p(path);
        if (lang_in(p, langs)) out.push_back(std::move(p));
      }
    }
  }
};

std::vector<fs::path> walk(const fs::path& root, IgnoreStack* ignores, LangSet langs) {
  const std::string& r = root.native();
  if (r.empty()) return {};
  struct stat st;
  if (::stat(r.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) {
    // A root that is itself a file (or a link to one) is yielded as is.
    if (S_ISREG(st.st_mode) && lang_in(root, langs)) return {root};
    return {};
  }
  Walker w;
  w.ignores = ignores;
  w.langs = langs;
  w.path = r;
  w.rel_start = r.back() == '/' ? r.size() : r.size() + 1;
  w.enter(w.rel_start);
  if (r.back() != '/') w.path.push_back('/');
  w.run();
  return std::move(w.out);
}

}  // namespace

std::vector<fs::path> walk_files(const fs::path& root, const std::vector<std::string>& excludes, LangSet langs) {
  IgnoreStack ignores;
  for (const std::string& glob : excludes) add_ignore_line(ignores.overrides, "!" + glob);
  struct stat st;
  if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) load_outer_ignores(ignores, root);
  return walk(root, &ignores, langs);
}

std::vector<fs::path> walk_plain(const fs::path& root) { return walk(root, nullptr, kDefaultLangs); }

}  // namespace velmora
