// The ignore stack: precedence over the lists, and where the lists come from.
#include "discover/ignore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Tests space and the bytes 9 to 13 (tab through carriage return) only, with no locale involved.
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Adds a "/" only when `dir` is non-empty and lacks one: join("a/", "b") and join("a", "b") both
// give "a/b", and join("", "b") gives "b".
std::string join(const std::string& dir, std::string_view name) {
  std::string p = dir;
  if (!p.empty() && p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The repository folder a ".git" entry stands for: the folder itself, or the
// one a ".git" file names ("gitdir: <path>"). For a linked worktree the
// exclude file lives in the common folder its "commondir" file names.
std::optional<std::string> git_info_folder(const std::string& dir) {
  std::string git = join(dir, ".git");
  struct stat st;
  if (::stat(git.c_str(), &st) != 0) return std::nullopt;
  // A ".git" folder is itself the repository folder; a ".git" file must start with "gitdir:" once
  // trimmed, and anything else gives nothing.
  if (S_ISDIR(st.st_mode)) return git;
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto text = read_regular_file(git);
  if (!text) return std::nullopt;
  std::string_view t = trim_ascii(*text);
  if (t.substr(0, 7) != "gitdir:") return std::nullopt;
  std::string_view target = trim_ascii(t.substr(7));
  if (target.empty()) return std::nullopt;
  // A relative target is taken against `dir`, and a non-empty "commondir" is taken against the
  // gitdir.
  std::string gitdir = target[0] == '/' ? std::string(target) : join(dir, target);
  if (auto common = read_regular_file(join(gitdir, "commondir"))) {
    std::string_view c = trim_ascii(*common);
    if (!c.empty()) return c[0] == '/' ? std::string(c) : join(gitdir, c);
  }
  return gitdir;
}

// HOME when set and non-empty, else the password entry of the real user id; empty when both fail,
// including when the entry does not fit the 4096-byte buffer.
std::string home_folder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  passwd pw;
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

std::string config_folder(const std::string& home) {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return x;
  return home.empty() ? std::string() : join(home, ".config");
}

// Only `s` is lowered, so `word` must be written in lower case.
bool starts_with_nocase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
  return true;
}

// The value of the first line of the form `excludesfile = <path>` (any case,
// any section, optional quotes, no white space inside the path).
std::optional<std::string> excludes_file_setting(std::string_view config) {
  size_t start = 0;
  // Using `<=` also reads a last line with no newline; after it `start` becomes size + 1 and the
  // loop ends.
  while (start <= config.size()) {
    size_t nl = config.find('\n', start);
    if (nl == std::string_view::npos) nl = config.size();
    std::string_view line = trim_ascii(config.substr(start, nl - start));
    start = nl + 1;
    // A key such as "excludesFile" matches. "excludesfilex = y" leaves "x = y", which fails the
    // "=" test below.
    if (!starts_with_nocase(line, "excludesfile")) continue;
    std::string_view rest = trim_ascii(line.substr(12));
    if (rest.empty() || rest[0] != '=') continue;
    rest = trim_ascii(rest.substr(1));
    if (!rest.empty() && rest.front() == '"') rest = trim_ascii(rest.substr(1));
    if (!rest.empty() && rest.back() == '"') rest = trim_ascii(rest.substr(0, rest.size() - 1));
    bool spaced = false;
    for (char c : rest) spaced |= is_ascii_space(static_cast<unsigned char>(c));
    // A quoted path with spaces skips the line, and the search goes on to later lines.
    if (rest.empty() || spaced) continue;
    return std::string(rest);
  }
  return std::nullopt;
}

std::optional<std::string> excludes_file_in(const std::string& config_file, const std::string& home) {
  auto text = read_regular_file(config_file);
  if (!text) return std::nullopt;
  auto value = excludes_file_setting(*text);
  if (!value) return std::nullopt;
  // Only "~" and "~/..." expand: "~/x" gives home + "/x", while "~user/x" is kept as written.
  if (!home.empty() && (*value == "~" || value->compare(0, 2, "~/") == 0)) return home + value->substr(1);
  return value;
}

}  // namespace

// A folder's own lists see the path from its `start`. The first list with a verdict wins, in this
// order: overrides, then each kind (.ignore, .gitignore, info/exclude) from the deepest walked
// folder up through the folders above the root, and the global file last.
IgnoreVerdict IgnoreStack::match(std::string_view path, size_t rel_start, bool is_dir) const {
  std::string_view rel = path.substr(rel_start);
  if (!overrides.empty()) {
    // An override glob was added as "!glob": its whitelist means "leave out".
    IgnoreVerdict v = match_list(overrides, rel, is_dir);
    if (v != IgnoreVerdict::None) return v == IgnoreVerdict::Whitelist ? IgnoreVerdict::Ignore : IgnoreVerdict::Whitelist;
  }
  bool scratch_ready = false;
  for (IgnoreList IgnoreFolder::*kind : {&IgnoreFolder::dot_ignore, &IgnoreFolder::gitignore, &IgnoreFolder::exclude}) {
    for (size_t i = folders.size(); i-- > 0;) {
      const IgnoreList& list = folders[i].*kind;
      if (list.empty()) continue;
      IgnoreVerdict v = match_list(list, path.substr(folders[i].start), is_dir);
      if (v != IgnoreVerdict::None) return v;
    }
    for (size_t i = above.size(); i-- > 0;) {
      const IgnoreList& list = above[i].*kind;
      if (list.empty()) continue;
      if (!scratch_ready) {
        // Built at most once per call, and only when a folder above has a list: root_from_top +
        // rel. The leading "/" is dropped, so a slash's offset in the real path starts the rest in
        // here. For root "/home/u/proj", the list of "/home" (start 5) sees "u/proj/" + rel.
        scratch_.assign(root_from_top);
        scratch_.append(rel);
        scratch_ready = true;
      }
      IgnoreVerdict v = match_list(list, std::string_view(scratch_).substr(above[i].start), is_dir);
      if (v != IgnoreVerdict::None) return v;
    }
  }
  if (global.empty()) return IgnoreVerdict::None;
  // The global file sees the path as walked, without "./" or a leading "/".
  std::string_view g = path;
  // At most two leading "./" are cut, then one "/".
  for (int k = 0; k < 2 && g.substr(0, 2) == "./"; ++k) g.remove_prefix(2);
  if (!g.empty() && g[0] == '/') g.remove_prefix(1);
  return match_list(global, g, is_dir);
}

void load_ignore_folder(IgnoreFolder& folder, const std::string& dir, bool has_dot_ignore, bool has_gitignore,
                        bool has_git) {
  // The flags say which files the caller saw. info/exclude is read only when the ".git" entry
  // resolves to a repository folder.
  if (has_dot_ignore) add_ignore_file(folder.dot_ignore, join(dir, ".ignore"));
  if (has_gitignore) add_ignore_file(folder.gitignore, join(dir, ".gitignore"));
  if (has_git)
    if (auto info = git_info_folder(dir)) add_ignore_file(folder.exclude, join(*info, "info/exclude"));
}

void load_outer_ignores(IgnoreStack& stack, const fs::path& root) {
  fs::path global = global_excludes_path();
  if (!global.empty()) add_ignore_file(stack.global, global);
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
  if (!real) return;
  std::string canon = real.get();
  // When the real path fails or is "/", only the global list is loaded.
  if (canon.empty() || canon[0] != '/' || canon == "/") return;
  stack.root_from_top = canon.substr(1) + "/";
  // One folder per slash, and the real path has no trailing one: "/home/u/proj" gives "/", "/home"
  // and "/home/u". Folders with no list are dropped.
  for (size_t k = 0; k < canon.size(); ++k) {
    if (canon[k] != '/') continue;
    IgnoreFolder f;
    f.start = k;
    load_ignore_folder(f, k == 0 ? std::string("/") : canon.substr(0, k), true, true, true);
    if (!f.empty()) stack.above.push_back(std::move(f));
  }
}

// The setting in ~/.gitconfig comes first, then the one in <config>/git/config, else
// <config>/git/ignore whether it exists or not. The result is empty when neither home nor a config
// folder is known.
fs::path global_excludes_path() {
  std::string home = home_folder();
  std::string config = config_folder(home);
  if (!home.empty())
    if (auto v = excludes_file_in(join(home, ".gitconfig"), home)) return *v;
  if (!config.empty()) {
    if (auto v = excludes_file_in(join(config, "git/config"), home)) return *v;
    return join(config, "git/ignore");
  }
  return {};
}

}  // namespace velmora
