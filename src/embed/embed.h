// Unit name embeddings: every unit name becomes a phrase (its words joined by
// blanks), each distinct phrase is embedded once through the cache and the
// service, normalised to unit length, and shared by all units with that
// phrase. Pair scoring and the name path of the candidate search read them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embed/embed_cache.h"
#include "embed/embed_client.h"
#include "base/error.h"
#include "extract/unit.h"

namespace velmora {

inline constexpr size_t kEmbedBatchSize = 64;

// The words of the identifier, joined by single blanks; "" when it has none.
std::string name_phrase(std::string_view name);

struct EmbedCounts {
  uint64_t distinct = 0;  // distinct non-empty phrases
  uint64_t cached = 0;    // found in the cache
  uint64_t fetched = 0;   // asked of the service
};

// Fetches the phrases missing from the cache in batches of 64 (flushing the
// cache after each), then sets every unit's `embedding` from the cache. A
// cache that cannot be written adds one warning to `cache.warnings` and the
// run goes on.
Result<EmbedCounts> embed_unit_names(std::vector<Unit>& units, const EmbedConfig& config, EmbeddingCache& cache);

// Scales to unit length in single precision; an all-zero vector stays as is.
void normalize(std::vector<float>& v);

}  // namespace velmora
