#include "cli/line_diff.h"

#include <climits>
#include <cstdint>

namespace velmora {
namespace {

// The trace of the forward search: for every edit count d, the furthest x
// reached on each diagonal k = x − y with k ≡ d (mod 2), stored from the
// lowest reachable diagonal `lo` upwards; −1 marks a diagonal no path of d
// edits reaches inside the grid.
struct Frontier {
  int64_t lo = 0;
  std::vector<int32_t> x;  // line counts of one unit fit easily

  int64_t at(int64_t k) const {
    if (k < lo || ((k - lo) & 1) != 0) return -1;
    size_t i = static_cast<size_t>((k - lo) / 2);
    return i < x.size() ? x[i] : -1;
  }
};

// Above this many stored frontier cells (64 MiB) the search gives up on the
// shortest script (see fallback_script): two huge, wholly rewritten units
// would otherwise need memory quadratic in their edit distance.
constexpr size_t kTraceBudget = size_t(1) << 24;

enum class Edit : uint8_t { Equal, Delete, Insert };

// Which step reaches diagonal k after d edits, given the previous frontier:
// a step down from k + 1 (an insertion) or right from k − 1 (a deletion).
// Returns false when neither stays inside the n × m grid.
bool choose_step(const Frontier& prev, int64_t k, int64_t n, int64_t m, bool& down, int64_t& x) {
  int64_t from_above = prev.at(k + 1);  // down keeps x
  int64_t from_left = prev.at(k - 1);   // right adds one to x
  bool down_ok = from_above >= 0 && from_above - k <= m;
  bool right_ok = from_left >= 0 && from_left + 1 <= n;
  if (down_ok && right_ok) {
    down = from_left < from_above;  // equal reach: the deletion comes first
  } else if (down_ok || right_ok) {
    down = down_ok;
  } else {
    return false;
  }
  x = down ? from_above : from_left + 1;
  return true;
}

// The unchanged prefix and suffix, everything between replaced: used only
// when the shortest script would cost too much memory.
std::vector<Edit> fallback_script(const std::vector<std::string_view>& a,
                                  const std::vector<std::string_view>& b) {
  size_t pre = 0;
  while (pre < a.size() && pre < b.size() && a[pre] == b[pre]) ++pre;
  size_t suf = 0;
  while (suf < a.size() - pre && suf < b.size() - pre &&
         a[a.size() - 1 - suf] == b[b.size() - 1 - suf])
    ++suf;
  std::vector<Edit> out(pre, Edit::Equal);
  out.insert(out.end(), a.size() - pre - suf, Edit::Delete);
  out.insert(out.end(), b.size() - pre - suf, Edit::Insert);
  out.insert(out.end(), suf, Edit::Equal);
  return out;
}

std::vector<Edit> myers_script(const std::vector<std::string_view>& a,
                               const std::vector<std::string_view>& b) {
  const int64_t n = static_cast<int64_t>(a.size());
  const int64_t m = static_cast<int64_t>(b.size());
  if (n + m > INT32_MAX / 2) return fallback_script(a, b);
  std::vector<Frontier> trace;
  size_t stored = 0;
  int64_t end_d = -1;
  for (int64_t d = 0; d <= n + m && end_d < 0; ++d) {
    Frontier cur;
    int64_t lo = -d, hi = d;
    while (lo < -m) lo += 2;
    while (hi > n) hi -= 2;
    cur.lo = lo;
    for (int64_t k = lo; k <= hi; k += 2) {
      int64_t x = 0;
      if (d > 0) {
        bool down = false;
        if (!choose_step(trace.back(), k, n, m, down, x)) {
          cur.x.push_back(-1);
          continue;
        }
      }
      int64_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      cur.x.push_back(static_cast<int32_t>(x));
      if (x == n && y == m) end_d = d;
    }
    stored += cur.x.size();
    trace.push_back(std::move(cur));
    if (end_d < 0 && stored > kTraceBudget) return fallback_script(a, b);
  }

  // Walk back from (n, m), collecting the script in reverse.
  std::vector<Edit> rev;
  int64_t x = n, y = m;
  for (int64_t d = end_d; d > 0; --d) {
    int64_t k = x - y;
    bool down = false;
    int64_t mid_x = 0;
    choose_step(trace[d - 1], k, n, m, down, mid_x);
    int64_t prev_k = down ? k + 1 : k - 1;
    int64_t prev_x = trace[d - 1].at(prev_k);
    int64_t prev_y = prev_x - prev_k;
    for (; x > mid_x; --x, --y) rev.push_back(Edit::Equal);
    rev.push_back(down ? Edit::Insert : Edit::Delete);
    x = prev_x;
    y = prev_y;
  }
  for (; x > 0; --x) rev.push_back(Edit::Equal);
  return {rev.rbegin(), rev.rend()};
}

}  // namespace

std::vector<DiffOp> diff_lines(const std::vector<std::string_view>& old_lines,
                               const std::vector<std::string_view>& new_lines) {
  std::vector<DiffOp> ops;
  size_t i = 0, j = 0;
  for (Edit e : myers_script(old_lines, new_lines)) {
    DiffTag tag = e == Edit::Equal ? DiffTag::Equal : e == Edit::Delete ? DiffTag::Delete : DiffTag::Insert;
    DiffOp* last = ops.empty() ? nullptr : &ops.back();
    if (last && last->tag == DiffTag::Delete && tag == DiffTag::Insert) last->tag = DiffTag::Replace;
    else if (!(last && (last->tag == tag || (last->tag == DiffTag::Replace && tag == DiffTag::Insert))))
      ops.push_back(DiffOp{tag, i, 0, j, 0});
    DiffOp& op = ops.back();
    if (e != Edit::Insert) ++op.old_len, ++i;
    if (e != Edit::Delete) ++op.new_len, ++j;
  }
  return ops;
}

float diff_ratio(const std::vector<DiffOp>& ops, size_t old_count, size_t new_count) {
  if (old_count + new_count == 0) return 1.0f;
  size_t equal = 0;
  for (const DiffOp& op : ops)
    if (op.tag == DiffTag::Equal) equal += op.old_len;
  return 2.0f * static_cast<float>(equal) / static_cast<float>(old_count + new_count);
}

std::vector<std::vector<DiffOp>> group_hunks(std::vector<DiffOp> ops, size_t context) {
  std::vector<std::vector<DiffOp>> hunks;
  if (!ops.empty() && ops.front().tag == DiffTag::Equal) {
    DiffOp& first = ops.front();
    size_t cut = first.old_len > context ? first.old_len - context : 0;
    first.old_index += cut;
    first.new_index += cut;
    first.old_len -= cut;
    first.new_len -= cut;
  }
  if (!ops.empty() && ops.back().tag == DiffTag::Equal) {
    DiffOp& last = ops.back();
    size_t cut = last.old_len > context ? last.old_len - context : 0;
    last.old_len -= cut;
    last.new_len -= cut;
  }
  std::vector<DiffOp> pending;
  for (const DiffOp& op : ops) {
    if (op.tag == DiffTag::Equal && op.old_len > 2 * context) {
      pending.push_back(DiffOp{DiffTag::Equal, op.old_index, context, op.new_index, context});
      hunks.push_back(std::move(pending));
      size_t skip = op.old_len - context;
      pending = {DiffOp{DiffTag::Equal, op.old_index + skip, context, op.new_index + skip, context}};
      continue;
    }
    pending.push_back(op);
  }
  if (!pending.empty() && !(pending.size() == 1 && pending[0].tag == DiffTag::Equal))
    hunks.push_back(std::move(pending));
  return hunks;
}

}  // namespace velmora
