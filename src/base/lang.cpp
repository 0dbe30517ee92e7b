/*
 * Maps a file name's extension to a language and filters that language by a bit set. It also turns
 * a comma list of user language names into such a set, where "typescript" sets both the TypeScript
 * and TSX bits.
 */
#include "base/lang.h"

#include "base/text.h"

namespace velmora {

std::optional<Lang> lang_from_path(const std::filesystem::path& path) {
  // The extension is what follows the last dot of the file name, unless the
  // name starts with its only dot (".py" has no extension).
  const std::string name = path.filename().native();
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  if (ext == "py") return Lang::Python;
  if (ext == "ts" || ext == "mts" || ext == "cts") return Lang::TypeScript;
  if (ext == "tsx") return Lang::Tsx;
  if (ext == "js" || ext == "jsx" || ext == "mjs" || ext == "cjs") return Lang::JavaScript;
  return std::nullopt;
}

std::optional<Lang> lang_in(const std::filesystem::path& path, LangSet set) {
  std::optional<Lang> l = lang_from_path(path);
  // A path with no known language stays nothing, and a known language outside the set is dropped.
  if (l && !has_lang(set, *l)) return std::nullopt;
  return l;
}

std::optional<LangSet> parse_lang_list(std::string_view list) {
  LangSet set = 0;
  while (true) {
    // Each pass takes the text before the next comma. An empty list, a trailing comma or
    // "python,,javascript" yields an empty item that matches no name and fails the whole list,
    // while a repeated name only sets its bit again.
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    if (item == "python") set |= lang_bit(Lang::Python);
    else if (item == "typescript") set |= lang_bit(Lang::TypeScript) | lang_bit(Lang::Tsx);
    else if (item == "javascript") set |= lang_bit(Lang::JavaScript);
    else return std::nullopt;
    if (comma == std::string_view::npos) return set;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace velmora
