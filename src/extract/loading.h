// Loading units from source trees: discovery (walk.h) plus extraction
// (extract.h), with the generated-file rules and display paths.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extract/unit.h"

namespace velmora {

// The display name of a file: its path relative to `root` as lossy UTF-8 text
// with backslashes turned into slashes; the whole path when it does not start
// with the root; the empty text when the root is the file itself.
std::string display_name(const std::filesystem::path& root, const std::filesystem::path& path);

// Units of one file: none for generated paths (".gen.", "/generated/",
// "/__generated__/", "*.d.ts", tested on the full path as walked), non-source
// files, unreadable or non-UTF-8 content.
std::vector<Unit> units_from_file(const std::filesystem::path& root, const std::filesystem::path& path);

// Runs `per_file` over the paths on the worker pool; one result per path, in
// path order.
std::vector<std::vector<Unit>> extract_per_file(
    const std::vector<std::filesystem::path>& paths,
    const std::function<std::vector<Unit>(const std::filesystem::path&)>& per_file);

std::vector<Unit> load_units_with(const std::filesystem::path& root, const std::vector<std::string>& excludes);
std::vector<Unit> load_units(const std::filesystem::path& root);
// One whole-file unit per source file (no generated-file test).
std::vector<Unit> load_file_units(const std::filesystem::path& root);

}  // namespace velmora
