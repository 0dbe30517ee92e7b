// Units kept in memory between loads of the same trees (a long-running
// server answers repeated requests): a file whose size and modification time
// are unchanged since the last load keeps its units; only new or changed files
// are extracted again. The walk itself runs every time, so added, removed and
// newly ignored files are seen.
//
// The result equals `load_units_with(root, excludes, langs)` for the tree as it
// is on disk, as long as no file changes without changing its size or time stamp.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/lang.h"
#include "extract/unit.h"

namespace velmora {

struct FileStamp {
  uintmax_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct MemoFile {
  FileStamp stamp;
  std::vector<Unit> units;
};

// Per root folder (as given), per walked path, the units last extracted.
struct UnitMemo {
  std::unordered_map<std::string, std::unordered_map<std::string, MemoFile>> roots;
};

struct MemoLoadStats {
  size_t files = 0;      // walked
  size_t extracted = 0;  // new or changed, extracted again
};

// The units of the languages `langs` below `root`, reusing the memo's units of unchanged files and
// updating the memo (files no longer walked are forgotten).
std::vector<Unit> load_units_memo(UnitMemo& memo, const std::filesystem::path& root,
                                  const std::vector<std::string>& excludes, LangSet langs = kDefaultLangs,
                                  MemoLoadStats* stats = nullptr);

}  // namespace velmora
