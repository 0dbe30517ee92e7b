// Loading units from source trees: discovery (walk.h) plus extraction
// (extract.h), with the generated-file rules and display paths.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lang.h"
#include "base/progress.h"
#include "extract/file_tokens.h"
#include "extract/unit.h"

namespace velmora {

// Why a source file the walk found gave no units at all.
enum class SkipReason : uint8_t { Unreadable, NotUtf8, ParseGaveUp, TooLarge };

struct SkippedFile {
  std::string file;  // display name
  SkipReason reason;
};

// What loading may leave out: files larger than `max_file_size` bytes are
// not read (0: no limit); files of a language outside `langs` are not sources.
// With `file_tokens`, loading also keeps each file's whole token stream (only
// the fragment pass needs them) and reads every file afresh, past any unit
// cache.
struct LoadLimits {
  uint64_t max_file_size = 0;
  LangSet langs = kDefaultLangs;
  bool file_tokens = false;
};

// What one file gives: its units, or the reason it gave none.
struct FileUnits {
  std::vector<Unit> units;
  std::optional<SkipReason> skipped;
  FileTokens stream = {};  // with LoadLimits::file_tokens
};

struct LoadedTree {
  std::vector<Unit> units;
  std::vector<SkippedFile> skipped;  // in walk order
  std::vector<FileTokens> streams = {};  // with LoadLimits::file_tokens: files that parsed, in walk order
};

// The display name of a file: its path relative to `root` as lossy UTF-8 text
// with backslashes turned into slashes; the whole path when it does not start
// with the root; the empty text when the root is the file itself.
std::string display_name(const std::filesystem::path& root, const std::filesystem::path& path);

// Units of one file: none for generated paths (".gen.", "/generated/",
// "/__generated__/", "*.d.ts", minified "*.min.js", tested on the full path
// as walked), files of no language in `langs`, unreadable or non-UTF-8
// content.
std::vector<Unit> units_from_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                  LangSet langs = kDefaultLangs);
// The same within `limits`; a file left out for one of the reasons above is
// recorded in `skipped`.
std::vector<Unit> units_from_file(const std::filesystem::path& root, const std::filesystem::path& path,
                                  const LoadLimits& limits, std::vector<SkippedFile>& skipped);

// The units of a source file's bytes shown as `display`: not UTF-8 or a
// parse given up gives none, with the reason. With `file_tokens` the file's
// whole token stream too.
FileUnits units_of_bytes(const std::string& display, Lang lang, std::string_view bytes, bool file_tokens = false);

// Every unit of the languages `limits.langs` below `root` (walk.h with the `excludes` globs), and the files
// that gave nothing because they could not be read, were not UTF-8, were
// given up by the parser or exceed the size limit. `progress` counts files.
// With a unit cache (unit_cache.h) the units of a file it knows come from
// there; they are the same units.
struct UnitCache;
LoadedTree load_tree(const std::filesystem::path& root, const std::vector<std::string>& excludes,
                     const LoadLimits& limits, ProgressCount* progress = nullptr, UnitCache* cache = nullptr);

// Runs `per_file` over the paths on the worker pool; one result per path, in
// path order.
std::vector<std::vector<Unit>> extract_per_file(
    const std::vector<std::filesystem::path>& paths,
    const std::function<std::vector<Unit>(const std::filesystem::path&)>& per_file);

std::vector<Unit> load_units_with(const std::filesystem::path& root, const std::vector<std::string>& excludes,
                                  LangSet langs = kDefaultLangs);
std::vector<Unit> load_units(const std::filesystem::path& root);
// One whole-file unit per source file (no generated-file test).
std::vector<Unit> load_file_units(const std::filesystem::path& root);

}  // namespace velmora
