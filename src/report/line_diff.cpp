/*
 * Computes a line diff of two lists of string_views with Myers' divide-and-conquer shortest edit
 * script search, then normalises the result. conquer strips the common head and tail, splits the
 * rest at the middle snake and recurses, emitting Equal, Delete and Insert runs in order. compact
 * slides every Delete block and then every Insert block up and down past equal lines. merged joins
 * neighbouring runs into Replace runs with recounted indices. group_hunks cuts the result into
 * hunks with context lines. Both Diagonals buffers are sized once in diff_lines and reused by
 * every search.
 */
#include "report/line_diff.h"

#include <cstdint>
#include <cstdlib>

namespace velmora {
namespace {

using Lines = std::vector<std::string_view>;

struct Span {
  size_t begin = 0;
  size_t end = 0;
  size_t size() const { return end - begin; }
  bool empty() const { return begin == end; }
};

// Leading lines equal in both spans, at most the shorter span's size; common_suffix is the mirror,
// counting from the ends.
size_t common_prefix(const Lines& a, Span sa, const Lines& b, Span sb) {
  size_t n = 0;
  while (n < sa.size() && n < sb.size() && a[sa.begin + n] == b[sb.begin + n]) ++n;
  return n;
}

size_t common_suffix(const Lines& a, Span sa, const Lines& b, Span sb) {
  size_t n = 0;
  while (n < sa.size() && n < sb.size() && a[sa.end - 1 - n] == b[sb.end - 1 - n]) ++n;
  return n;
}

// Furthest-reaching x per diagonal k, for k in [−limit, limit].
struct Diagonals {
  int64_t offset;
  std::vector<int64_t> x;
  // The offset limit+1 keeps k−1 and k+1 in range for k in [−limit, limit]: limit 3 gives offset 4
  // and 9 slots for k from −4 to 4.
  explicit Diagonals(int64_t limit) : offset(limit + 1), x(static_cast<size_t>(2 * limit + 3), 0) {}
  int64_t& operator[](int64_t k) { return x[static_cast<size_t>(k + offset)]; }
};

// ⌈(n+m)/2⌉ + 1: d then runs to half of the longest possible script from each side. For 5 and 4
// lines, (5+4+1)/2+1 = 6.
int64_t search_depth(size_t n, size_t m) { return static_cast<int64_t>((n + m + 1) / 2 + 1); }

// The start (old, new) of the middle snake of a shortest edit script between
// a[sa] and b[sb], searched from both ends at once; both spans are non-empty.
std::pair<size_t, size_t> middle_snake(const Lines& a, Span sa, const Lines& b, Span sb, Diagonals& fwd,
                                       Diagonals& bwd) {
  const int64_t n = static_cast<int64_t>(sa.size()), m = static_cast<int64_t>(sb.size());
  const int64_t delta = n - m;
  // The parity of delta decides which pass can see the paths overlap: odd after a forward step,
  // even after a backward one.
  const bool odd = (delta & 1) != 0;
  // Diagonal 1 seeded with 0 makes the d = 0 step start at x = 0 on diagonal 0 in both directions.
  fwd[1] = 0;
  bwd[1] = 0;
  const int64_t depth = search_depth(sa.size(), sb.size());
  for (int64_t d = 0; d < depth; ++d) {
    for (int64_t k = d; k >= -d; k -= 2) {
      // Takes diagonal k+1's x (a step down, an insertion) on the lower edge or when k+1 reaches
      // further, otherwise one past diagonal k−1's x (a deletion).
      int64_t x = (k == -d || (k != d && fwd[k - 1] < fwd[k + 1])) ? fwd[k + 1] : fwd[k - 1] + 1;
      // The snake's start is kept, since the split returned is where it begins, not where it ends.
      const int64_t x0 = x, y0 = x - k;
      // The run of equal lines is followed only while both coordinates are inside the spans.
      if (x < n && y0 < m)
        x += static_cast<int64_t>(common_prefix(a, {sa.begin + size_t(x), sa.end}, b, {sb.begin + size_t(y0), sb.end}));
      fwd[k] = x;
      // Forward diagonal k is backward diagonal delta−k, and the paths overlap once their x values
      // together reach n.
      if (odd && std::llabs(k - delta) <= d - 1 && fwd[k] + bwd[-(k - delta)] >= n)
        return {sa.begin + size_t(x0), sb.begin + size_t(y0)};
    }
    // The same walk on the reversed spans: x and y count lines back from the spans' ends.
    for (int64_t k = d; k >= -d; k -= 2) {
      int64_t x = (k == -d || (k != d && bwd[k - 1] < bwd[k + 1])) ? bwd[k + 1] : bwd[k - 1] + 1;
      int64_t y = x - k;
      // So the equal lines to follow are the common suffix of the first n−x old and m−y new lines.
      if (x < n && y < m) {
        auto s = static_cast<int64_t>(
            common_suffix(a, {sa.begin, sa.begin + size_t(n - x)}, b, {sb.begin, sb.begin + size_t(m - y)}));
        x += s;
        y += s;
      }
      bwd[k] = x;
      // Even delta: overlap is checked here, and the split is turned back into forward positions.
      if (!odd && std::llabs(k - delta) <= d && bwd[k] + fwd[-(k - delta)] >= n)
        return {sa.begin + size_t(n - x), sb.begin + size_t(m - y)};
    }
  }
  return {sa.end, sb.end};  // not reached: a shortest script always exists
}

void push(std::vector<DiffOp>& ops, DiffTag tag, size_t oi, size_t ol, size_t ni, size_t nl) {
  ops.push_back(DiffOp{tag, oi, ol, ni, nl});
}

// Divide and conquer: strip the common head and tail, split the rest at its
// middle snake and recurse; emits Equal, Delete and Insert runs in order.
void conquer(const Lines& a, Span sa, const Lines& b, Span sb, Diagonals& fwd, Diagonals& bwd,
             std::vector<DiffOp>& ops) {
  const size_t head = common_prefix(a, sa, b, sb);
  if (head > 0) push(ops, DiffTag::Equal, sa.begin, head, sb.begin, head);
  sa.begin += head;
  sb.begin += head;
  const size_t tail = common_suffix(a, sa, b, sb);
  sa.end -= tail;
  sb.end -= tail;
  // One empty side leaves a pure deletion or insertion; both empty needs no run.
  if (sa.empty() && sb.empty()) {
  } else if (sb.empty()) {
    push(ops, DiffTag::Delete, sa.begin, sa.size(), sb.begin, 0);
  } else if (sa.empty()) {
    push(ops, DiffTag::Insert, sa.begin, 0, sb.begin, sb.size());
  } else {
    // The left half is solved before the right, so runs come out in line order; each half strips
    // its own head and tail again.
    auto [x, y] = middle_snake(a, sa, b, sb, fwd, bwd);
    conquer(a, {sa.begin, x}, b, {sb.begin, y}, fwd, bwd, ops);
    conquer(a, {x, sa.end}, b, {y, sb.end}, fwd, bwd, ops);
  }
  // The tail's Equal run goes last; sa.end and sb.end already point at its start.
  if (tail > 0) push(ops, DiffTag::Equal, sa.end, tail, sb.end, tail);
}

// ---- Compaction: each deleted (then each inserted) block slides up as far
// as equal lines allow and then down as far as they allow, merging with the
// blocks it meets, so that equivalent scripts come out in one canonical form.

Span old_span(const DiffOp& op) { return {op.old_index, op.old_index + op.old_len}; }
Span new_span(const DiffOp& op) { return {op.new_index, op.new_index + op.new_len}; }
bool is_empty(const DiffOp& op) { return op.old_len == 0 && op.new_len == 0; }

// The length of a run: Equal and Delete count old lines, Insert new lines.
size_t& run_len(DiffOp& op) { return op.tag == DiffTag::Insert ? op.new_len : op.old_len; }
// An Equal run keeps old_len and new_len the same, so both follow.
void set_len(DiffOp& op, size_t len) {
  run_len(op) = len;
  if (op.tag == DiffTag::Equal) op.new_len = len;
}
// Exchanges a deletion and an adjacent insertion, keeping both anchored at the
// position where the pair starts.
void swap_changes(DiffOp& first, DiffOp& second) {
  const size_t oi = first.old_index, ni = first.new_index;
  std::swap(first, second);
  first.old_index = oi;
  first.new_index = ni;
  // The second change now starts where the first ends, in both files.
  second.old_index = oi + first.old_len;
  second.new_index = ni + first.new_len;
}

// Sliding past equal lines moves old and new positions by the same amount.
void move_by(DiffOp& op, int64_t by) {
  op.old_index = static_cast<size_t>(static_cast<int64_t>(op.old_index) + by);
  op.new_index = static_cast<size_t>(static_cast<int64_t>(op.new_index) + by);
}

// Lines of the moving block `op` that match the end (up) or start (down) of
// the Equal run `eq`.
size_t slide_room(const Lines& a, const Lines& b, const DiffOp& eq, const DiffOp& op, bool up) {
  // An Insert is compared on its new lines, a Delete on its old ones; the Equal run's old lines
  // equal its new ones.
  const Lines& side = op.tag == DiffTag::Insert ? b : a;
  Span s = op.tag == DiffTag::Insert ? new_span(op) : old_span(op);
  return up ? common_suffix(a, old_span(eq), side, s) : common_prefix(a, old_span(eq), side, s);
}

// Example: old "a b b", new "a b" as Equal(a b), Delete(b at old 2). The Equal's last line
// matches, so k is 1: an Equal(old 2, new 1) is added after the block, the block moves to old 1
// and the first Equal shrinks to "a". Returns the block's final position.
size_t shift_up(std::vector<DiffOp>& ops, const Lines& a, const Lines& b, size_t p) {
  while (p > 0) {
    DiffOp cur = ops[p], prev = ops[p - 1];
    if (prev.tag == DiffTag::Equal) {
      size_t k = slide_room(a, b, prev, cur, true);
      if (k > 0) {
        // Lines slid past join the following Equal run when there is one, otherwise they become a
        // new Equal run after the block.
        if (p + 1 < ops.size() && ops[p + 1].tag == DiffTag::Equal) {
          move_by(ops[p + 1], -int64_t(k));
          set_len(ops[p + 1], ops[p + 1].old_len + k);
        } else {
          // The last k lines of the block stay behind as unchanged lines.
          ops.insert(ops.begin() + int64_t(p) + 1, DiffOp{DiffTag::Equal, cur.old_index + cur.old_len - k, k,
                                                         cur.new_index + cur.new_len - k, k});
        }
        move_by(ops[p], -int64_t(k));
        // The preceding Equal run gives up k lines; when emptied it is removed and p follows the
        // block.
        set_len(ops[p - 1], ops[p - 1].old_len - k);
        if (is_empty(ops[p - 1])) ops.erase(ops.begin() + int64_t(--p));
      } else if (is_empty(prev)) {
        ops.erase(ops.begin() + int64_t(--p));
      } else {
        break;
      }
    } else if (prev.tag != cur.tag) {
      // A Delete and an Insert trade places, so one can pass the other to reach equal lines
      // beyond.
      swap_changes(ops[p - 1], ops[p]);
      --p;
    } else {
      // Two blocks of one tag merge into the earlier one, and p follows it.
      set_len(ops[p - 1], run_len(ops[p - 1]) + run_len(cur));
      ops.erase(ops.begin() + int64_t(p));
      --p;
    }
  }
  return p;
}

// Mirror of shift_up: lines slid past join the preceding Equal run, or a new one inserted before
// the block, which moves p one on.
size_t shift_down(std::vector<DiffOp>& ops, const Lines& a, const Lines& b, size_t p) {
  while (p + 1 < ops.size()) {
    DiffOp cur = ops[p], next = ops[p + 1];
    if (next.tag == DiffTag::Equal) {
      size_t k = slide_room(a, b, next, cur, false);
      if (k > 0) {
        if (p > 0 && ops[p - 1].tag == DiffTag::Equal) {
          set_len(ops[p - 1], ops[p - 1].old_len + k);
        } else {
          ops.insert(ops.begin() + int64_t(p), DiffOp{DiffTag::Equal, cur.old_index, k, cur.new_index, k});
          ++p;
        }
        move_by(ops[p], int64_t(k));
        move_by(ops[p + 1], int64_t(k));
        set_len(ops[p + 1], ops[p + 1].old_len - k);
        if (is_empty(ops[p + 1])) ops.erase(ops.begin() + int64_t(p) + 1);
      } else if (is_empty(next)) {
        ops.erase(ops.begin() + int64_t(p) + 1);
      } else {
        break;
      }
    } else if (next.tag != cur.tag) {
      swap_changes(ops[p], ops[p + 1]);
      ++p;
    } else {
      set_len(ops[p], run_len(ops[p]) + run_len(next));
      ops.erase(ops.begin() + int64_t(p) + 1);
    }
  }
  return p;
}

void compact(std::vector<DiffOp>& ops, const Lines& a, const Lines& b) {
  // All Deletes are compacted before any Insert; p resumes after the block's final position.
  for (DiffTag tag : {DiffTag::Delete, DiffTag::Insert})
    for (size_t p = 0; p < ops.size(); ++p)
      if (ops[p].tag == tag) p = shift_down(ops, a, b, shift_up(ops, a, b, p));
}

// Adjacent runs of one kind merge; deletions and insertions between two
// unchanged runs become one replacement. Indices are recounted on the way.
std::vector<DiffOp> merged(const std::vector<DiffOp>& ops) {
  std::vector<DiffOp> out;
  // Indices come from running totals of lengths, not from the runs' own index fields.
  size_t oi = 0, ni = 0;
  for (const DiffOp& op : ops) {
    bool change = op.tag != DiffTag::Equal;
    DiffOp* last = out.empty() ? nullptr : &out.back();
    bool last_change = last && last->tag != DiffTag::Equal;
    if (!last || change != last_change) out.push_back(DiffOp{op.tag, oi, 0, ni, 0});
    DiffOp& run = out.back();
    run.old_len += op.old_len;
    run.new_len += op.new_len;
    // Example: Delete 2 then Insert 3 between two Equal runs become one run with old_len 2 and
    // new_len 3, tagged Replace.
    if (change) run.tag = run.old_len == 0 ? DiffTag::Insert : run.new_len == 0 ? DiffTag::Delete : DiffTag::Replace;
    oi += op.old_len;
    ni += op.new_len;
  }
  return out;
}

}  // namespace

std::vector<DiffOp> diff_lines(const Lines& old_lines, const Lines& new_lines) {
  // Sized for the whole input once; every sub-span searched later is smaller, so its depth fits.
  const int64_t depth = search_depth(old_lines.size(), new_lines.size());
  Diagonals fwd(depth), bwd(depth);
  std::vector<DiffOp> ops;
  conquer(old_lines, {0, old_lines.size()}, new_lines, {0, new_lines.size()}, fwd, bwd, ops);
  // compact works on the separate Delete and Insert runs; merged comes last because it makes the
  // Replace runs.
  compact(ops, old_lines, new_lines);
  return merged(ops);
}
float diff_ratio(const std::vector<DiffOp>& ops, size_t old_count, size_t new_count) {
  // Two empty inputs count as identical. Example: 3 equal lines of 4 old and 4 new give 2·3/8 =
  // 0.75.
  if (old_count + new_count == 0) return 1.0f;
  size_t equal = 0;
  for (const DiffOp& op : ops)
    if (op.tag == DiffTag::Equal) equal += op.old_len;
  return 2.0f * static_cast<float>(equal) / static_cast<float>(old_count + new_count);
}

// Leading and trailing Equal runs are cut to `context` lines; each Equal run longer than 2·context
// then ends one hunk with its first `context` lines and starts the next with its last.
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
  // A hunk that is a single Equal run holds only context and is dropped, so equal inputs give no
  // hunks.
  if (!pending.empty() && !(pending.size() == 1 && pending[0].tag == DiffTag::Equal))
    hunks.push_back(std::move(pending));
  return hunks;
}

}  // namespace velmora
