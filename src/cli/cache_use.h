// The unit cache as the tree commands use it: opened from the options, and
// at most one warning line on standard error when something was wrong with
// it (the run itself is the same either way).
#pragma once
#include <string>

#include "cli/args.h"
#include "extract/unit_cache.h"

namespace velmora {

struct CacheUse {
  UnitCacheHandle cache;  // null with --no-cache or when it cannot be opened
  std::string problem;    // from opening, shown by warn_cache
  bool warned = false;
  UnitCache* get() const { return cache.get(); }
};

// Nothing with --no-cache; else the folder of --cache-dir, VELMORA_CACHE_DIR
// or default_cache_dir(), in that order.
CacheUse open_cache(const CacheArgs& args);

// Writes what is queued, then prints the first problem met (opening first)
// as "warning: ..." on standard error, once per run; nothing when all went
// well. Called after the last load.
void warn_cache(CacheUse& use);

}  // namespace velmora
