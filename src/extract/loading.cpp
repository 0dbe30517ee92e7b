/*
 * Turns a source tree into units. walk_files lists the paths, gather runs load_file on each across
 * the TBB worker pool, and load_tree merges the per-file results in path order, recording why a
 * file gave nothing. load_file applies the generated-path, language and size rules. It then takes
 * units from the unit cache, or reads the bytes into a per-thread buffer and hands them to
 * units_of_bytes, which checks UTF-8 and runs extraction. display_name derives each file's shown
 * path by comparing root and path component by component.
 */
#include "extract/loading.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "extract/extract.h"
#include "extract/unit_cache.h"
#include "base/text.h"
#include "discover/walk.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Path components as the display name sees them: empty parts (from "//" or a
// trailing slash) and interior "." parts do not count.
std::vector<std::string_view> components(const std::string& p) {
  // For example, "/a//./b/" gives "/", "a", "b": the doubled slash, the interior "." and the
  // trailing slash yield nothing, while a leading "." as in "./x" is kept.
  std::vector<std::string_view> out;
  std::string_view s = p;
  size_t i = 0;
  if (!s.empty() && s[0] == '/') {
    out.push_back("/");
    i = 1;
  }
  // The <= lets the text after the last slash be examined; when it is empty it is dropped.
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view part = s.substr(i, j - i);
    if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
    i = j + 1;
  }
  return out;
}

bool is_generated(const std::string& path) {
  return path.find(".gen.") != std::string::npos || path.find("/generated/") != std::string::npos ||
         path.find("/__generated__/") != std::string::npos ||
         (path.size() >= 5 && path.compare(path.size() - 5, 5, ".d.ts") == 0) ||
         (path.size() >= 7 && path.compare(path.size() - 7, 7, ".min.js") == 0);
}

struct Source {
  Lang lang;
  std::string name;
  std::string text;
};

// Language, content and display name of a file, or nothing when unreadable.
std::optional<Source> read_source(const fs::path& root, const fs::path& path) {
  auto lang = lang_from_path(path);
  if (!lang) return std::nullopt;
  auto text = read_file_utf8(path);
  if (!text.is_ok()) return std::nullopt;
  return Source{*lang, display_name(root, path), std::move(*text.value)};
}

FileUnits load_file(const fs::path& root, const fs::path& path, const LoadLimits& limits, UnitCache* cache) {
  if (is_generated(path_text(path))) return {};
  auto lang = lang_in(path, limits.langs);
  if (!lang) return {};
  if (limits.max_file_size > 0) {
    std::error_code ec;
    // Only a regular file has a size to trust; anything else reads as usual.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > limits.max_file_size && !ec)
      return {{}, SkipReason::TooLarge};
  }
  // The cache holds units, not token streams: the fragment pass reads every
  // file afresh.
  if (cache && !limits.file_tokens) return cached_file_units(*cache, path, *lang, display_name(root, path));
  // One read buffer per thread, kept from file to file unless a huge file
  // grew it: fresh memory for every file costs page faults.
  thread_local std::string bytes;
  constexpr size_t kKeptBuffer = size_t{16} << 20;
  // A true result from read_file_bytes_into counts as a failed read.
  if (read_file_bytes_into(path, bytes)) return {{}, SkipReason::Unreadable};
  FileUnits out = units_of_bytes(display_name(root, path), *lang, bytes, limits.file_tokens);
  // Only a buffer grown past 16 MiB is released; a smaller one stays for the thread's next file.
  if (bytes.capacity() > kKeptBuffer) std::string().swap(bytes);
  return out;
}

// Runs `per_file` over the paths on the worker pool and keeps the results in
// path order. Files are handed out largest first, one at a time, so that no
// core is left waiting on one big file at the end.
template <class T, class F>
std::vector<T> gather(const std::vector<fs::path>& paths, F per_file, ProgressCount* progress = nullptr) {
  std::vector<std::pair<uintmax_t, size_t>> order(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    std::error_code ec;
    uintmax_t size = fs::file_size(paths[i], ec);
    // A file whose size cannot be read sorts as size 0, so it comes last; equal sizes keep path
    // order, so the hand-out order is the same on every run.
    order[i] = {ec ? 0 : size, i};
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  progress_add_total(progress, paths.size());
  std::vector<T> parts(paths.size());
  std::atomic<size_t> next{0};
  // Clamped to at least one worker.
  const int workers = std::max(1, tbb::this_task_arena::max_concurrency());
  tbb::parallel_for(0, workers, [&](int) {
    // Each worker claims the next index from the shared counter; results land at the file's
    // original index, so parts is in path order whatever order files finish in.
    for (size_t k; (k = next++) < order.size();) {
      parts[order[k].second] = per_file(paths[order[k].second]);
      progress_step(progress);
    }
  });
  return parts;
}

}  // namespace

FileUnits units_of_bytes(const std::string& display, Lang lang, std::string_view bytes, bool file_tokens) {
  // UTF-8 is checked before parsing; without file_tokens the returned stream stays empty.
  if (!is_valid_utf8(bytes)) return {{}, SkipReason::NotUtf8};
  bool parsed = false;
  FileTokens stream;
  auto units = extract_units(display, lang, bytes, false, parsed, file_tokens ? &stream : nullptr);
  if (!parsed) return {{}, SkipReason::ParseGaveUp};
  return {std::move(units), std::nullopt, std::move(stream)};
}

std::vector<std::vector<Unit>> extract_per_file(const std::vector<fs::path>& paths,
                                                const std::function<std::vector<Unit>(const fs::path&)>& per_file) {
  return gather<std::vector<Unit>>(paths, per_file);
}

namespace {

// Units are moved out, leaving the vectors in parts holding moved-from units.
std::vector<Unit> concat(std::vector<std::vector<Unit>>& parts) {
  size_t total = 0;
  for (auto& p : parts) total += p.size();
  std::vector<Unit> out;
  out.reserve(total);
  for (auto& p : parts)
    for (auto& u : p) out.push_back(std::move(u));
  return out;
}

}  // namespace

std::string display_name(const fs::path& root, const fs::path& path) {
  // Comparing components rather than text keeps a root "/src" from matching "/srcx/a". For
  // example, root "/r" and path "/r/./a//b.py" give "a/b.py".
  auto rc = components(root.native());
  auto pc = components(path.native());
  std::string rel;
  bool prefix = rc.size() <= pc.size();
  for (size_t i = 0; prefix && i < rc.size(); ++i) prefix = rc[i] == pc[i];
  if (prefix) {
    for (size_t i = rc.size(); i < pc.size(); ++i) {
      if (!rel.empty()) rel += '/';
      rel += pc[i];
    }
  } else {
    rel = path.native();
  }
  std::string text = lossy_utf8(rel);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::vector<Unit> units_from_file(const fs::path& root, const fs::path& path, LangSet langs) {
  // No size limit, no token stream and no cache; the skip reason is dropped.
  return load_file(root, path, LoadLimits{0, langs}, nullptr).units;
}

std::vector<Unit> units_from_file(const fs::path& root, const fs::path& path, const LoadLimits& limits,
                                  std::vector<SkippedFile>& skipped) {
  FileUnits f = load_file(root, path, limits, nullptr);
  if (f.skipped) skipped.push_back({display_name(root, path), *f.skipped});
  return std::move(f.units);
}

LoadedTree load_tree(const fs::path& root, const std::vector<std::string>& excludes, const LoadLimits& limits,
                     ProgressCount* progress, UnitCache* cache) {
  std::vector<fs::path> paths = walk_files(root, excludes, limits.langs);
  auto files =
      gather<FileUnits>(paths, [&](const fs::path& p) { return load_file(root, p, limits, cache); }, progress);
  LoadedTree out;
  size_t total = 0;
  for (const FileUnits& f : files) total += f.units.size();
  out.units.reserve(total);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].skipped) out.skipped.push_back({display_name(root, paths[i]), *files[i].skipped});
    // Skipped files leave an empty stream, so they add no stream, and neither do parsed files with
    // no tokens.
    if (limits.file_tokens && !files[i].stream.tokens.empty()) out.streams.push_back(std::move(files[i].stream));
    std::move(files[i].units.begin(), files[i].units.end(), std::back_inserter(out.units));
  }
  return out;
}

std::vector<Unit> load_units_with(const fs::path& root, const std::vector<std::string>& excludes, LangSet langs) {
  return load_tree(root, excludes, LoadLimits{0, langs}).units;
}

std::vector<Unit> load_units(const fs::path& root) { return load_units_with(root, {}); }

std::vector<Unit> load_file_units(const fs::path& root) {
  // Unlike load_tree, this applies no generated-path or size rule; a file with no language, or an
  // unreadable one, adds nothing.
  auto parts = gather<std::vector<Unit>>(walk_files(root, {}), [&](const fs::path& p) {
    std::vector<Unit> out;
    if (auto src = read_source(root, p))
      if (auto u = extract_file_unit(src->name, src->lang, src->text)) out.push_back(std::move(*u));
    return out;
  });
  return concat(parts);
}

}  // namespace velmora
