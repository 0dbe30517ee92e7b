/*
 * Each unit name becomes a phrase, and the distinct non-empty phrases are looked up in the cache
 * under the model's identifier. Phrases missing from the cache are sent to the service in batches,
 * and each returned vector is normalised, inserted and flushed. Each unit then takes its vector
 * from the cache, so units with equal phrases share one vector.
 */
#include "embed/embed.h"

#include <algorithm>
#include <cmath>

#include "extract/naming.h"
#include "base/text.h"

namespace velmora {

std::string name_phrase(std::string_view name) {
  std::string phrase;
  // Invalid UTF-8 is repaired lossily before splitting, so the phrase is always valid text.
  const std::string fixed_name = is_valid_utf8(name) ? std::string(name) : lossy_utf8(name);
  for (const auto& word : split_identifier(fixed_name)) {
    if (!phrase.empty()) phrase += ' ';
    phrase += word;
  }
  return phrase;
}

void normalize(std::vector<float>& v) {
  float sum = 0.0f;
  for (float x : v) sum += x * x;
  // The negated test also returns early on a NaN sum, so a zero or NaN vector is left unscaled.
  // For example, {3, 4} gives a sum of 25 and a norm of 5, which scales it to {0.6, 0.8}.
  if (!(sum > 0.0f)) return;
  const float norm = std::sqrt(sum);
  for (float& x : v) x /= norm;
}

Result<EmbedCounts> embed_unit_names(std::vector<Unit>& units, const EmbedConfig& config, EmbeddingCache& cache) {
  const std::string model = config.model_id();
  std::vector<std::string> unit_phrases;
  unit_phrases.reserve(units.size());
  for (const auto& u : units) unit_phrases.push_back(name_phrase(u.name));

  std::vector<std::string> phrases;
  for (const auto& p : unit_phrases)
    if (!p.empty()) phrases.push_back(p);
  // Sorting and then removing duplicates means each distinct phrase is looked up and fetched only
  // once.
  std::sort(phrases.begin(), phrases.end());
  phrases.erase(std::unique(phrases.begin(), phrases.end()), phrases.end());

  std::vector<std::string> missing;
  for (const auto& p : phrases)
    if (!cache.get(model, p)) missing.push_back(p);

  EmbedCounts counts;
  counts.distinct = phrases.size();
  counts.cached = phrases.size() - missing.size();
  // With 130 missing phrases the batches are [0,64), [64,128) and [128,130).
  for (size_t start = 0; start < missing.size(); start += kEmbedBatchSize) {
    const size_t end = std::min(missing.size(), start + kEmbedBatchSize);
    std::vector<std::string> batch(missing.begin() + static_cast<ptrdiff_t>(start),
                                   missing.begin() + static_cast<ptrdiff_t>(end));
    Result<Vectors> vectors = config.embed_batch(batch);
    // Batches that came before this one are already in the cache and flushed, so a failure here
    // keeps them.
    if (!vectors.is_ok()) return Result<EmbedCounts>::fail(vectors.error);
    for (size_t i = 0; i < batch.size(); ++i) {
      std::vector<float>& v = (*vectors.value)[i];
      normalize(v);
      cache.insert(model, batch[i], std::move(v));
    }
    // The vectors are paid for: a cache that cannot keep them costs later
    // runs a refetch, not this run its result.
    if (auto err = cache.flush())
      cache.warn_and_stop("cannot be written (" + err->message + "); the vectors of this run are not kept");
    counts.fetched += batch.size();
  }

  // The lookup is done again per unit, so a unit whose phrase was fetched just now and one whose
  // phrase was cached both get the same pointer.
  for (size_t i = 0; i < units.size(); ++i) units[i].embedding = cache.get(model, unit_phrases[i]);
  return Result<EmbedCounts>::ok(counts);
}

}  // namespace velmora
