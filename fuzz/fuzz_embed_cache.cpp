// The embedding cache loader on arbitrary file contents. After loading, one
// entry is added and flushed, and a second load must find it: a damaged tail
// is cut back before appending, so what was appended stays readable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "embed/embed_cache.h"

using namespace velmora;

namespace {

std::filesystem::path scratch_file() {
  static const std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("velmora-fuzz-cache-" + std::to_string(getpid()) + ".bin");
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path path = scratch_file();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  EmbeddingCache cache = EmbeddingCache::load(path);
  for (const auto& [key, vec] : cache.entries)
    if (!vec || cache.get(key.first, key.second) != vec) __builtin_trap();
  cache.insert("fuzz-model", "fuzz phrase", {1.5f, -2.0f});
  if (cache.flush()) __builtin_trap();
  EmbeddingCache again = EmbeddingCache::load(path);
  Embedding v = again.get("fuzz-model", "fuzz phrase");
  if (!v || *v != std::vector<float>{1.5f, -2.0f}) __builtin_trap();
  return 0;
}
