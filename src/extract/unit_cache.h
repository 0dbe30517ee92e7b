// The unit cache: every source file's extracted units kept between runs, so
// that a warm run parses only what changed.
//
// Two tables in one LMDB store (`units.lmdb` in the cache folder):
// - records: (format, language, XXH3-128 of the file's bytes) → the units'
//   record (unit_record.h). The format folds in the record version and the
//   grammars, so a change of either never reads an old record.
// - files: XXH3-128 of the absolute path → size, modification and change
//   times (nanoseconds), inode, device, when the file was checked, and its
//   record key. A file whose stat is unchanged is served without being read;
//   a file modified within `kRacyWindowNs` before it was checked is read and
//   hashed again (an edit within the timestamp granularity stays visible).
// What depends on the path (display name, test flag, generated-file rules)
// is applied after reading, never stored, so a copy or rename of a file shares
// its record and still gets its own name and test flag.
//
// Failure is never an error and never a wrong answer: a store that cannot be
// opened, read or written leaves the run to extract as without a cache, and
// the first such problem is kept for the command to print as one line. A
// parse given up under the time budget is not stored. Writes happen in one
// transaction per flush, so a run killed at any point leaves a usable store;
// several runs may use one store at once (LMDB serialises the writers).
// Past `max_bytes` the least recently used records are evicted (to 3/4).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/lang.h"
#include "extract/loading.h"
#include "extract/unit.h"

namespace velmora {

constexpr uint64_t kDefaultCacheBytes = uint64_t{1} << 30;
constexpr int64_t kRacyWindowNs = 2'000'000'000;

// The extraction format: the record version and the symbols of the Python,
// TypeScript and TSX grammars.
uint64_t unit_format();
// The format of one language's records: `format` itself, and for JavaScript
// `format` joined with its grammar's symbols. JavaScript came later; keeping
// it out of the shared format kept every older record valid.
uint64_t lang_format(uint64_t format, Lang lang);

// $XDG_CACHE_HOME/velmora, else ~/.cache/velmora (beside the embedding cache).
std::filesystem::path default_cache_dir();

struct CacheSettings {
  std::filesystem::path dir;
  uint64_t max_bytes = kDefaultCacheBytes;
  uint64_t format = unit_format();
};

struct UnitCache;
struct UnitCacheClose {
  void operator()(UnitCache* c) const;  // flushes what is queued, then closes
};
using UnitCacheHandle = std::unique_ptr<UnitCache, UnitCacheClose>;

// Opens the store, creating the folder and the store when missing; a store
// that is not one (damaged, another version of LMDB) is replaced. Null when
// it cannot be opened, with the reason in `problem`; a store that can only be
// read is opened for reading (and `problem` says so).
UnitCacheHandle open_unit_cache(const CacheSettings& settings, std::string& problem);

// The units of the source file `path` (of language `lang`, shown as
// `display`), as loading gives them without a cache (units_of_bytes): from
// the store when the file's stat or content is known, else read, extracted
// and queued for storing. A file that gives no units for a reason (unreadable,
// not UTF-8, parse given up) is never stored, so the reason is met again on
// every run. Safe to call from many threads at once.
FileUnits cached_file_units(UnitCache& cache, const std::filesystem::path& path, Lang lang,
                            const std::string& display);

// Writes everything queued in one transaction, evicting past the size cap.
void flush_unit_cache(UnitCache& cache);

// The first problem met since opening, empty when none.
std::string unit_cache_problem(UnitCache& cache);

// Whether the store holds a record for a file of `lang` with these bytes.
bool unit_cache_holds(UnitCache& cache, Lang lang, std::string_view bytes);

// Bytes the store's tables take (pages in use), for the benchmark's report.
uint64_t unit_cache_bytes(UnitCache& cache);

}  // namespace velmora
