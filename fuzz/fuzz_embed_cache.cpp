// The embedding cache loader on arbitrary file contents. After loading, one
// entry is added and flushed. A file whose first record does not read must
// come out byte for byte as it went in; any other file must afterwards hold
// every entry the first load found, plus the new one, and load cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "embed/embed_cache.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

const fs::path& scratch_dir() {
  static const fs::path p = fs::temp_directory_path() / ("velmora-fuzz-cache-" + std::to_string(getpid()));
  return p;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path dir = scratch_dir();
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "embeddings.bin";
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << input;
  }
  const CacheShape shape = scan_cache_bytes(input).shape;
  EmbeddingCache cache = EmbeddingCache::load(path);
  for (const auto& [key, vec] : cache.entries)
    if (!vec || cache.get(key.first, key.second) != vec) __builtin_trap();
  if ((shape == CacheShape::Foreign || shape == CacheShape::Damaged) != (cache.warnings.size() == 1)) __builtin_trap();

  const auto before = cache.entries;
  cache.insert("Fuzz:model:2", "fuzz phrase", {1.5f, -2.0f});
  if (cache.flush()) __builtin_trap();
  if (shape == CacheShape::Foreign) {
    if (slurp(path) != input) __builtin_trap();
    return 0;
  }
  EmbeddingCache again = EmbeddingCache::load(path);
  if (!again.warnings.empty()) __builtin_trap();
  Embedding v = again.get("Fuzz:model:2", "fuzz phrase");
  if (!v || *v != std::vector<float>{1.5f, -2.0f}) __builtin_trap();
  for (const auto& [key, vec] : before) {
    if (key == EmbeddingCache::Key{"Fuzz:model:2", "fuzz phrase"}) continue;
    Embedding kept = again.get(key.first, key.second);
    if (!kept || *kept != *vec) __builtin_trap();
  }
  return 0;
}
