// Gitignore lines into globs, ignore files into lists, and a list's verdict.
#include "discover/ignore_file.h"

#include <sys/stat.h>

#include <string>

#include "base/text.h"

namespace velmora {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// The comment test comes before trimming, so a line starting with white space and then "#" is read
// as a pattern. `given` keeps the untouched line for the error message.
std::optional<Error> add_ignore_line(IgnoreList& list, std::string_view line) {
  const std::string_view given = line;
  if (!line.empty() && line[0] == '#') return std::nullopt;
  if (!ends_with(line, "\\ ")) line = trim_end(line);
  if (line.empty()) return std::nullopt;
  GlobSetItem item;
  bool whitelist = false, anchored = false;
  if (line.substr(0, 2) == "\\!" || line.substr(0, 2) == "\\#") {
    line.remove_prefix(1);
  } else {
    // `line` cannot be empty here, because an empty line returned just above.
    if (line[0] == '!') {
      whitelist = true;
      line.remove_prefix(1);
    }
    if (!line.empty() && line[0] == '/') {
      line.remove_prefix(1);
      anchored = true;
    }
  }
  if (!line.empty() && line.back() == '/') {
    item.dir_only = true;
    line.remove_suffix(1);
    // A trailing "\/" drops the backslash as well.
    if (!line.empty() && line.back() == '\\') line.remove_suffix(1);
  }
  std::string glob(line);
  // Without a slash a pattern matches at any depth.
  if (!anchored && line.find('/') == std::string_view::npos && glob.compare(0, 3, "**/") != 0 && glob != "**")
    glob.insert(0, "**/");
  // "dir/**" matches what is inside dir, not dir itself.
  if (ends_with(glob, "/**")) glob += "/*";
  Result<Glob> compiled = compile_glob(glob);
  if (!compiled.is_ok())
    return Error{"invalid glob \"" + lossy_utf8(given) + "\"", {std::move(compiled.error.message)}};
  item.glob = std::move(*compiled.value);
  list.patterns.push_back(std::move(item));
  list.whitelist.push_back(whitelist);
  // Dropping the built set makes `match_list` rebuild it from all patterns on its next call.
  list.set.reset();
  return std::nullopt;
}

void add_ignore_text(IgnoreList& list, std::string_view text) {
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line that is not valid UTF-8 ends the whole text, including every later line. Errors from
    // single lines are ignored.
    if (!is_valid_utf8(line)) return;
    if (first)
      while (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    first = false;
    add_ignore_line(list, line);
  }
}

std::optional<std::string> read_regular_file(const std::filesystem::path& file) {
  struct stat st;
  // `stat` follows links, so a link to a regular file is read.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Result<std::string> text = read_file_bytes(file);
  return std::move(text.value);
}

bool add_ignore_file(IgnoreList& list, const std::filesystem::path& file) {
  std::optional<std::string> text = read_regular_file(file);
  if (!text) return false;
  add_ignore_text(list, *text);
  return true;
}

IgnoreVerdict match_list(const IgnoreList& list, std::string_view path, bool is_dir) {
  if (list.patterns.empty()) return IgnoreVerdict::None;
  if (!list.set) list.set = std::make_shared<const GlobSet>(build_glob_set(list.patterns));
  int32_t last = last_match(*list.set, path, is_dir);
  if (last < 0) return IgnoreVerdict::None;
  // `whitelist` runs parallel to `patterns`, so the index of the last match picks that line's "!"
  // flag.
  return list.whitelist[static_cast<size_t>(last)] ? IgnoreVerdict::Whitelist : IgnoreVerdict::Ignore;
}

bool listed_with_folders(const IgnoreList& list, std::string_view path) {
  if (list.patterns.empty()) return false;
  // For "a/b/c.x" this tests "a" and "a/b" as folders, then "a/b/c.x" as a file. A "!" match on a
  // folder does not stop the later checks.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
    if (match_list(list, path.substr(0, slash), true) == IgnoreVerdict::Ignore) return true;
  return match_list(list, path, false) == IgnoreVerdict::Ignore;
}

std::optional<Error> exclude_glob_error(std::string_view glob) {
  IgnoreList scratch;
  // The "!" prefix matches how `walk_files` adds overrides, and it keeps a glob starting with "#"
  // from being read as a comment.
  std::string line = "!";
  line.append(glob);
  std::optional<Error> e = add_ignore_line(scratch, line);
  if (e) e->message = "invalid exclude glob \"" + lossy_utf8(glob) + "\"";
  return e;
}

}  // namespace velmora
