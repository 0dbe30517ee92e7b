// The embedding options as scan, diff and review apply them, and the
// embed-test command that checks the credentials and calibrates the floor.
#include "cli/embed_cmd.h"

#include <initializer_list>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "embed/embed.h"
#include "extract/extract.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {
namespace {

// --embed-cache names the cache file; otherwise the default location is used, for the commands and
// embed-test alike.
std::filesystem::path cache_path(const EmbedArgs& args) {
  return args.embed_cache ? std::filesystem::path(*args.embed_cache) : EmbeddingCache::default_path();
}

// The dot product over the shorter length, summed in single precision.
float dot(const std::vector<float>& a, const std::vector<float>& b) {
  const size_t n = std::min(a.size(), b.size());
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

namespace {

void print_warnings(const EmbeddingCache& cache) {
  for (const auto& w : cache.warnings) std::cerr << w << "\n";
}

// Embeds each list in turn through one cache, so that the file is read, and
// any warning about it given, once per command.
std::optional<Error> embed_lists(const EmbedArgs& args, std::initializer_list<std::vector<Unit>*> lists) {
  // Without --embeddings nothing is read, not even the environment.
  if (!args.embeddings) return std::nullopt;
  std::optional<EmbedConfig> config = EmbedConfig::from_env(args.embed_dims);
  if (!config)
    return Error{"--embeddings needs AZURE_AI_FOUNDRY_ENDPOINT (or AZURE_OPENAI_ENDPOINT / VELMORA_EMBED_ENDPOINT)",
                 {}};
  const std::filesystem::path path = cache_path(args);
  EmbeddingCache cache = EmbeddingCache::load(path);
  // cache.warnings only grows, so warned counts those already printed: each list prints just the
  // warnings its embedding added, and a failure still shows them before returning.
  size_t warned = 0;
  for (std::vector<Unit>* units : lists) {
    Result<EmbedCounts> counts = embed_unit_names(*units, *config, cache);
    for (; warned < cache.warnings.size(); ++warned) std::cerr << cache.warnings[warned] << "\n";
    if (!counts.is_ok()) return counts.error;
    // One status line per list, so the two-list form prints two: the corpus, then the changed
    // units.
    std::cerr << "embeddings: " << counts.value->distinct << " distinct names (" << counts.value->cached
              << " cached, " << counts.value->fetched << " fetched) via " << config->model_id() << " ["
              << path_text(path) << "]\n";
  }
  return std::nullopt;
}

}  // namespace

std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>& units) {
  return embed_lists(args, {&units});
}

std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>& units, std::vector<Unit>& more) {
  return embed_lists(args, {&units, &more});
}

Outcome run_embed_test(const EmbedTestArgs& args) {
  std::optional<EmbedConfig> config = EmbedConfig::from_env(args.embed.embed_dims);
  if (!config) return Outcome::fail("set AZURE_AI_FOUNDRY_ENDPOINT (+ AZURE_AI_FOUNDRY_API_KEY or `az login`)");
  EmbeddingCache cache = EmbeddingCache::load(cache_path(args.embed));

  std::vector<Unit> units;
  for (const auto& name : args.names) {
    // Each name becomes a one-line Python function so the extractor yields a unit named after it;
    // a name that yields no unit is dropped without a word.
    std::vector<Unit> found = extract_units("x.py", Lang::Python, "def " + name + "():\n    return 1\n");
    if (!found.empty()) units.push_back(std::move(found.front()));
  }
  Result<EmbedCounts> counts = embed_unit_names(units, *config, cache);
  print_warnings(cache);
  if (!counts.is_ok()) return Outcome::fail(counts.error);

  std::cout << "model " << config->model_id() << " (" << counts.value->fetched << " fetched, "
            << counts.value->cached << " cached)\n";
  // A unit left without an embedding gets one note here and is skipped in the pairs below.
  for (const auto& u : units)
    if (!u.embedding)
      std::cerr << "embed-test: " << u.name << " has no words to embed; its pairs are skipped\n";
  // Each unordered pair once, i before j: three names give three lines, four give six; the score
  // is the raw dot product with three decimals.
  for (size_t i = 0; i < units.size(); ++i) {
    for (size_t j = i + 1; j < units.size(); ++j) {
      if (!units[i].embedding || !units[j].embedding) continue;
      std::cout << fixed(dot(*units[i].embedding, *units[j].embedding), 3) << "  " << units[i].name << "  ~  "
                << units[j].name << "\n";
    }
  }
  return Outcome::ok();
}

}  // namespace velmora
