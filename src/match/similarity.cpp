#include "match/similarity.h"

#include <algorithm>

namespace velmora {

size_t lcs_length(std::span<const uint64_t> a, std::span<const uint64_t> b) {
  // A common prefix and suffix always belong to some longest common
  // subsequence, so they are counted directly and only the middle runs
  // through the quadratic programme.
  size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  size_t suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre &&
         a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
    ++suf;
  a = a.subspan(pre, a.size() - pre - suf);
  b = b.subspan(pre, b.size() - pre - suf);
  if (a.empty() || b.empty()) return pre + suf;

  thread_local std::vector<uint32_t> rows;
  const size_t width = b.size() + 1;
  if (rows.size() < 2 * width) rows.resize(2 * width);
  uint32_t* prev = rows.data();
  uint32_t* cur = rows.data() + width;
  std::fill(prev, prev + width, 0u);
  cur[0] = 0;
  for (uint64_t x : a) {
    for (size_t j = 0; j < b.size(); ++j)
      cur[j + 1] = x == b[j] ? prev[j] + 1 : std::max(cur[j], prev[j + 1]);
    std::swap(prev, cur);
  }
  return pre + suf + prev[b.size()];
}

}  // namespace velmora
