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
  std::atomic<const char*> stage{""};  // set by engines that run several stages on one counter
};

// The counting helpers take a null counter as "nobody is watching". Totals
// add up, so one counter can follow several trees.
inline void progress_add_total(ProgressCount* p, uint64_t n) {
  if (p) p->total.fetch_add(n, std::memory_order_relaxed);
}
// A new stage of a multi-stage run: its name (a literal) and its own count.
inline void progress_begin(ProgressCount* p, const char* stage, uint64_t total) {
  if (!p) return;
  p->done.store(0, std::memory_order_relaxed);
  p->total.store(total, std::memory_order_relaxed);
  p->stage.store(stage, std::memory_order_relaxed);
}
inline void progress_step(ProgressCount* p, uint64_t n = 1) {
  if (p) p->done.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace velmora
