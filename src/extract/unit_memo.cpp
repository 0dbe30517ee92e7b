/*
 * Reloads a tree's units using a per-root memo. The walk and a stat of every walked file run on
 * each load. Files whose size and modification time match their memo entry keep their units, and
 * the rest are passed to extract_per_file. The result follows walk order, and afterwards the
 * root's map holds only the paths walked this time.
 */
#include "extract/unit_memo.h"

#include <sys/stat.h>

#include "base/text.h"
#include "discover/walk.h"
#include "extract/loading.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Size and modification time; a file that cannot be examined gets a stamp no
// real file has, so it is extracted (and found unreadable) again next time.
FileStamp stamp_of(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return {UINTMAX_MAX, INT64_MIN};
  return {static_cast<uintmax_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::vector<Unit> load_units_memo(UnitMemo& memo, const fs::path& root, const std::vector<std::string>& excludes,
                                  LangSet langs, MemoLoadStats* stats) {
  std::vector<fs::path> paths = walk_files(root, excludes, langs);
  // operator[] creates an empty map on a root's first load; because roots are keyed by their path
  // text, two spellings of one folder are memoised separately.
  std::unordered_map<std::string, MemoFile>& old = memo.roots[path_text(root)];
  std::unordered_map<std::string, MemoFile> now;
  std::vector<FileStamp> stamps(paths.size());
  std::vector<fs::path> stale;
  // Walk index of each stale path, used to find its stamp after extraction; since stamps are taken
  // before extracting, a file edited meanwhile mismatches on the next load and is extracted again.
  std::vector<size_t> stale_at;
  for (size_t i = 0; i < paths.size(); ++i) {
    stamps[i] = stamp_of(paths[i]);
    auto it = old.find(path_text(paths[i]));
    if (it == old.end() || !(it->second.stamp == stamps[i])) {
      stale.push_back(paths[i]);
      stale_at.push_back(i);
    }
  }
  std::vector<std::vector<Unit>> fresh =
      extract_per_file(stale, [&](const fs::path& p) { return units_from_file(root, p, langs); });
  for (size_t k = 0; k < stale.size(); ++k)
    old.insert_or_assign(path_text(stale[k]), MemoFile{stamps[stale_at[k]], std::move(fresh[k])});

  std::vector<Unit> out;
  for (const fs::path& p : paths) {
    // This cannot throw: each walked path was either found in the memo or inserted just above.
    const std::vector<Unit>& units = old.at(path_text(p)).units;
    out.insert(out.end(), units.begin(), units.end());
  }
  for (const fs::path& p : paths)
    if (auto node = old.extract(path_text(p)); !node.empty()) now.insert(std::move(node));
  old = std::move(now);
  if (stats) *stats = {paths.size(), stale.size()};
  return out;
}

}  // namespace velmora
