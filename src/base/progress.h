// Progress of a long run, as counters the engine bumps and a command may show.
// The engine never prints: it only counts, from any thread, and a caller that
// does not care passes no counter at all.
#pragma once
#include <atomic>
#include <cstdint>

namespace velmora {

struct ProgressCount {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
};

// The counting helpers take a null counter as "nobody is watching". Totals
// add up, so one counter can follow several trees.
inline void progress_add_total(ProgressCount* p, uint64_t n) {
  if (p) p->total.fetch_add(n, std::memory_order_relaxed);
}
inline void progress_step(ProgressCount* p, uint64_t n = 1) {
  if (p) p->done.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace velmora
