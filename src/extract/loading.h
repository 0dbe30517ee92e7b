// Loading units from source trees: discovery (walk.h) plus extraction
// (extract.h), with the generated-file rules and display paths.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "base/lang.h"
#include "extract/unit.h"

namespace velmora {

// The display name of a file: its path relative to `root` as lossy UTF-8 text
// with backslashes turned into slashes; the whole path when it does not start
// with the root; the empty text when the root is the file itself.
std::string display_name(const std::filesystem::path& root, const std::filesystem::path& path);

// Units of one file: none for generated paths (".gen.", "/generated/",
// "/__generated__/", "*.d.ts", minified "*.min.js", tested on the full path
// as walked), files of no language in `langs`, unreadable or non-UTF-8 content.
std::vector<Unit> units_from_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                  LangSet langs = kDefaultLangs);

std::vector<Unit> load_units_with(const std::filesystem::path& root, const std::vector<std::string>& excludes,
                                  LangSet langs = kDefaultLangs);
std::vector<Unit> load_units(const std::filesystem::path& root, LangSet langs = kDefaultLangs);
// One whole-file unit per source file (no generated-file test).
std::vector<Unit> load_file_units(const std::filesystem::path& root);

}  // namespace velmora
