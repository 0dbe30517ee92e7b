// The embedding cache: name-phrase vectors kept between runs, so that a
// repository is embedded once and later runs ask the service only for new
// names. Keyed by (model identifier, phrase), so one file serves several
// models, endpoint styles and vector sizes side by side.
//
// File layout: records back to back up to the end of the file, integers
// little-endian, no header, magic, version or checksum (the file is only ever
// appended to, and a damaged tail only costs a refetch):
//
//   u16 L1 | L1 bytes model identifier (UTF-8)
//   u16 L2 | L2 bytes phrase (UTF-8)
//   u16 N  | N x 4 bytes IEEE 754 single-precision vector
//
// A key may occur more than once; the last record wins.
//
// The file has no markers, so loading judges each record by its shape: a
// model identifier "{style}:{model}:{size}" and a non-empty phrase, both
// free of control characters. The cache only ever removes bytes it can prove
// to be its own torn tail (a last record cut short by a crash); otherwise:
// - a file whose first record does not read is not ours: it is left
//   untouched and the run goes on without the cache;
// - damage further in (a flipped length, bytes overwritten): the records
//   that read on both sides of it are kept, the file is moved aside as
//   "<name>.damaged-<time>-<pid>" and a fresh file of those records takes
//   its place (written whole, then renamed over the path);
// - a file that cannot be read or written (a folder in its place, no
//   permission) leaves the cache in memory only.
// Each of these is one warning in `warnings`, naming the path, for the
// command to print; none of them fails the run. Records holding a value
// that is not finite are skipped on loading. An entry whose texts or vector
// do not fit a 16-bit length is kept in memory only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "extract/unit.h"

namespace velmora {

struct EmbeddingCache {
  using Key = std::pair<std::string, std::string>;  // (model identifier, phrase)
  using KeyView = std::pair<std::string_view, std::string_view>;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const;
    size_t operator()(const Key& k) const { return (*this)(KeyView(k.first, k.second)); }
  };
  struct KeyEq {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::string_view(a.first) == std::string_view(b.first) &&
             std::string_view(a.second) == std::string_view(b.second);
    }
  };

  std::filesystem::path path;
  std::unordered_map<Key, Embedding, KeyHash, KeyEq> entries;
  std::vector<Key> pending;  // inserted since the last flush, in order

  // Where the file is known to stand: its size and the end of its last whole
  // record, as last read or written by this cache.
  uint64_t file_size = 0;
  uint64_t whole_end = 0;
  // False once the file must not be written: not ours, damaged beyond
  // repair, or a write failed. Flushes then only clear the pending list.
  bool writable = true;
  std::vector<std::string> warnings;  // for the command to print, in order

  // $XDG_CACHE_HOME, else $HOME/.cache, else .cache; then velmora/embeddings.bin.
  static std::filesystem::path default_path();
  // Never fails: an unreadable, foreign or damaged file yields what could be
  // read, and a warning.
  static EmbeddingCache load(const std::filesystem::path& path);

  Embedding get(std::string_view model_id, std::string_view phrase) const;
  // Stores (replacing), marks the key pending, returns the shared vector.
  Embedding insert(std::string model_id, std::string phrase, std::vector<float> vector);
  // Appends the pending entries with one write; pending is cleared either way.
  // The error carries the operating system's text as its message. Does
  // nothing when the cache is not writable.
  std::optional<Error> flush();

  // Records a warning naming the file and stops all writes to it.
  void warn_and_stop(const std::string& what);
};

// What a scan of cache bytes found: the readable records as [begin, end)
// byte spans in file order, and how the rest of the file stands.
enum class CacheShape {
  Whole,     // nothing but whole records
  TornTail,  // whole records, then the start of one cut short
  Damaged,   // bytes that do not read between or after readable records
  Foreign,   // the first record does not read
};
struct CacheScan {
  CacheShape shape = CacheShape::Whole;
  std::vector<std::pair<size_t, size_t>> records;
  size_t whole_end = 0;  // Whole and TornTail: the end of the last whole record
};
CacheScan scan_cache_bytes(std::string_view bytes);

// The record bytes of one entry; none when a length does not fit 16 bits.
std::optional<std::string> encode_cache_record(std::string_view model_id, std::string_view phrase,
                                               const std::vector<float>& vector);

}  // namespace velmora
