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
  return std::nullopt;
}

}  // namespace velmora
