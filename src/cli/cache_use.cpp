/*
 * Opens the unit cache from the command-line options and, after the last load, flushes it and
 * prints at most one warning about it.
 */
#include "cli/cache_use.h"

#include <cstdlib>
#include <iostream>

namespace velmora {

CacheUse open_cache(const CacheArgs& args) {
  CacheUse use;
  if (args.no_cache) return use;
  CacheSettings settings;
  if (args.dir) {
    settings.dir = *args.dir;
  } else if (const char* env = std::getenv("VELMORA_CACHE_DIR"); env && *env) {
    settings.dir = env;
  } else {
    settings.dir = default_cache_dir();
  }
  use.cache = open_unit_cache(settings, use.problem);
  return use;
}

void warn_cache(CacheUse& use) {
  std::string problem = use.problem;
  if (use.cache) {
    flush_unit_cache(*use.cache);
    // A problem from opening wins; the cache's own problem is shown only when opening reported
    // none.
    if (problem.empty()) problem = unit_cache_problem(*use.cache);
  }
  if (!problem.empty() && !use.warned) std::cerr << "warning: " << problem << "\n";
  use.warned = true;
}

}  // namespace velmora
