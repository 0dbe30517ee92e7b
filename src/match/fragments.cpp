/*
 * Finds pairs of identical token runs, within one stream or across two, that are long enough to
 * report as copied code, and can drop those already accounted for by line-level matches. Each
 * stream is winnowed into position-tagged hash seeds. Seeds sharing a hash are paired, grouped by
 * file pair and diagonal offset, and each seed is extended both ways into a maximal run that stops
 * at breaks or mismatches. Runs that are too short, span too few code lines or are too repetitive
 * are discarded. drop_explained is a separate pass over find_fragments' output: it keeps a
 * fragment only if some long enough stretch of it lies outside every overlapping match.
 */
#include "match/fragments.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace velmora {
namespace {

struct Seed {
  uint64_t hash;
  uint32_t file, pos;
};

uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The winnowed windows of one stream: per run of `w` consecutive windows the
// rightmost smallest hash; windows across a break are never chosen.
void winnow(const std::vector<uint32_t>& toks, uint32_t file, uint32_t w, std::vector<Seed>& out) {
  const size_t n = toks.size();
  if (n < kSeedTokens) return;
  constexpr uint64_t kBase = 0x100000001b3ull;
  uint64_t top = 1;  // kBase^(kSeedTokens - 1)
  for (uint32_t i = 1; i < kSeedTokens; ++i) top *= kBase;
  uint64_t h = 0;
  size_t last_break = SIZE_MAX;  // position of the latest break seen
  std::deque<std::pair<uint64_t, uint32_t>> mins;  // (mixed hash, window start), increasing hash
  // Start of the last emitted window, so a minimum that stays at the front for many steps is
  // emitted only once.
  uint32_t chosen = UINT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    if (toks[i] == kBreak) last_break = i;
    h = h * kBase + toks[i];
    if (i + 1 < kSeedTokens) continue;
    const auto start = static_cast<uint32_t>(i + 1 - kSeedTokens);
    // Only windows with no break inside them enter the deque; a break at position i excludes the
    // windows starting from i - kSeedTokens + 1 through i.
    if (last_break == SIZE_MAX || last_break < start) {
      // Popping entries with an equal or larger hash keeps the deque increasing and lets a later
      // tie replace an earlier one, so the front is the rightmost smallest.
      const uint64_t m = mix(h);
      while (!mins.empty() && mins.back().first >= m) mins.pop_back();
      mins.emplace_back(m, start);
    }
    // Removes the oldest token so h holds the next window's leading tokens; unsigned wraparound
    // keeps this exact modulo 2^64.
    h -= toks[start] * top;
    while (!mins.empty() && mins.front().second + w <= start) mins.pop_front();
    // Emission begins once w whole windows exist, that is at start = w - 1.
    if (start + 1 < w || mins.empty()) continue;
    if (mins.front().second != chosen) {
      chosen = mins.front().second;
      out.push_back({mins.front().first, file, chosen});
    }
  }
}

// Whether a region repeats a few tokens over and over (a list of like
// lines, enum members, a table): after normalisation any two such runs of
// one period look alike, so they are no evidence of a copy. Counts distinct
// 4-token windows up to kVariety.
constexpr size_t kVariety = 16;
bool monotonous(const std::vector<uint32_t>& toks, uint32_t first, uint32_t end) {
  std::vector<uint64_t> seen;
  for (uint32_t i = first; i + 4 <= end; ++i) {
    uint64_t g = mix((uint64_t{toks[i]} << 32 | toks[i + 1]) ^ mix(uint64_t{toks[i + 2]} << 32 | toks[i + 3]));
    // The list never grows past kVariety entries, so each lookup is at most 16 compares; a region
    // shorter than 4 tokens has no grams and counts as monotonous.
    if (std::find(seen.begin(), seen.end(), g) != seen.end()) continue;
    seen.push_back(g);
    if (seen.size() >= kVariety) return false;
  }
  return true;
}

// Two occurrences of one hash: the file of the first and of the other, the other's position minus
// the first's, and the first's position.
struct SeedPair {
  uint32_t fa, fb;
  int64_t diag;
  uint32_t pa;
};

}  // namespace

// Counts line changes across tokens first..end, so lines {3,3,4,4,6} give 3. A line revisited
// after another line counts again, and an empty range gives 0.
uint32_t code_lines(const std::vector<uint32_t>& lines, uint32_t first, uint32_t end) {
  uint32_t n = 0;
  for (uint32_t i = first; i < end; ++i) n += i == first || lines[i] != lines[i - 1];
  return n;
}

std::vector<FragmentPair> find_fragments(const std::vector<FileTokens>& streams, const FragmentParams& params) {
  const uint32_t min_tokens = std::max(params.min_tokens, kSeedTokens);
  // w is the number of seed windows inside a min_tokens run, so winnowing picks a seed in every
  // break-free shared run of min_tokens tokens; with min_tokens 50 and 10-token windows, w is 41.
  const uint32_t w = min_tokens - kSeedTokens + 1;
  std::vector<Seed> seeds;
  for (uint32_t f = 0; f < streams.size(); ++f) winnow(streams[f].tokens, f, w, seeds);
  // Within each hash group the earliest file and position come first.
  std::sort(seeds.begin(), seeds.end(), [](const Seed& x, const Seed& y) {
    return x.hash != y.hash ? x.hash < y.hash : x.file != y.file ? x.file < y.file : x.pos < y.pos;
  });

  // Every occurrence of a window with the first one: enough to find each
  // copy, and linear however often a window recurs.
  std::vector<SeedPair> pairs;
  for (size_t i = 0; i < seeds.size();) {
    size_t j = i + 1;
    while (j < seeds.size() && seeds[j].hash == seeds[i].hash) ++j;
    // Because the group's first seed has the lowest file and position, fa <= fb, and within one
    // file diag is positive.
    for (size_t k = i + 1; k < j; ++k)
      pairs.push_back({seeds[i].file, seeds[k].file, int64_t{seeds[k].pos} - int64_t{seeds[i].pos}, seeds[i].pos});
    i = j;
  }
  // Frees the seed storage before extension.
  seeds = {};
  // Puts seeds of one alignment next to each other in position order, which the covered_end skip
  // relies on.
  std::sort(pairs.begin(), pairs.end(), [](const SeedPair& x, const SeedPair& y) {
    if (x.fa != y.fa) return x.fa < y.fa;
    if (x.fb != y.fb) return x.fb < y.fb;
    if (x.diag != y.diag) return x.diag < y.diag;
    return x.pa < y.pa;
  });

  std::vector<FragmentPair> out;
  uint32_t covered_end = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const SeedPair& p = pairs[i];
    const bool same_diag = i > 0 && pairs[i - 1].fa == p.fa && pairs[i - 1].fb == p.fb && pairs[i - 1].diag == p.diag;
    // A seed inside the run already extended on this diagonal would only yield the same fragment
    // again.
    if (same_diag && p.pa < covered_end) continue;
    const std::vector<uint32_t>& ta = streams[p.fa].tokens;
    const std::vector<uint32_t>& tb = streams[p.fb].tokens;
    const auto pb = static_cast<uint32_t>(int64_t{p.pa} + p.diag);
    // In one file, a region longer than its offset overlaps its own copy:
    // a run shifted against itself, never a pair.
    const bool one_file = p.fa == p.fb;
    // The forward loop can reach limit + 1 tokens; such a run is then rejected outright rather
    // than trimmed.
    const uint64_t limit = one_file ? static_cast<uint64_t>(p.diag) : UINT64_MAX;
    // Both extensions stop at a mismatch, a break or a stream end, and step the two sides in
    // lockstep so that b - a stays diag.
    uint32_t a0 = p.pa, b0 = pb;
    while (a0 > 0 && b0 > 0 && ta[a0 - 1] == tb[b0 - 1] && ta[a0 - 1] != kBreak && p.pa - a0 + 1 <= limit) --a0, --b0;
    uint32_t a1 = p.pa, b1 = pb;
    while (a1 < ta.size() && b1 < tb.size() && ta[a1] == tb[b1] && ta[a1] != kBreak && a1 - a0 <= limit) ++a1, ++b1;
    // At least pa + 1, so a seed whose first tokens already differ (a1 == pa) still moves
    // covered_end forward.
    covered_end = std::max(a1, p.pa + 1);
    const uint32_t len = a1 - a0;
    if (len > limit || len < min_tokens) continue;
    const std::vector<uint32_t>& la = streams[p.fa].lines;
    const std::vector<uint32_t>& lb = streams[p.fb].lines;
    // Each side records its file, token range, first and last line, and code-line count; both
    // sides hold len tokens.
    FragmentPair fp{{p.fa, a0, a1, la[a0], la[a1 - 1], code_lines(la, a0, a1)},
                    {p.fb, b0, b1, lb[b0], lb[b1 - 1], code_lines(lb, b0, b1)},
                    len};
    if (fp.a.lines < params.min_lines || fp.b.lines < params.min_lines) continue;
    if (monotonous(ta, a0, a1)) continue;
    out.push_back(fp);
  }
  // Orders output by the first side's file and start, then by the second side's.
  std::sort(out.begin(), out.end(), [](const FragmentPair& x, const FragmentPair& y) {
    if (x.a.file != y.a.file) return x.a.file < y.a.file;
    if (x.a.first != y.a.first) return x.a.first < y.a.first;
    if (x.b.file != y.b.file) return x.b.file < y.b.file;
    return x.b.first < y.b.first;
  });
  return out;
}

namespace {

struct SpanPair {
  uint32_t a_start, a_end, b_start, b_end;
};

uint64_t file_pair_key(uint32_t a, uint32_t b) { return uint64_t{a} << 32 | b; }

}  // namespace

void drop_explained(std::vector<FragmentPair>& fragments, const std::vector<FileTokens>& streams,
                    const std::vector<Match>& matches, const FragmentParams& params) {
  // With nothing to compare against, every fragment is kept.
  if (fragments.empty() || matches.empty()) return;
  // Keys view the stream names, so streams must outlive this map; a match naming a file outside
  // the streams is ignored.
  std::unordered_map<std::string_view, uint32_t> file_index;
  for (uint32_t f = 0; f < streams.size(); ++f) file_index.emplace(streams[f].file, f);
  std::unordered_map<uint64_t, std::vector<SpanPair>> spans;
  for (const Match& m : matches) {
    auto q = file_index.find(m.query.file), c = file_index.find(m.candidate.file);
    if (q == file_index.end() || c == file_index.end()) continue;
    // Stored under both orderings of the file pair, so a fragment finds the match whichever side
    // it named as query.
    spans[file_pair_key(q->second, c->second)].push_back(
        {m.query.start_line, m.query.end_line, m.candidate.start_line, m.candidate.end_line});
    spans[file_pair_key(c->second, q->second)].push_back(
        {m.candidate.start_line, m.candidate.end_line, m.query.start_line, m.query.end_line});
  }
  std::vector<SpanPair> near;
  std::erase_if(fragments, [&](const FragmentPair& fp) {
    auto it = spans.find(file_pair_key(fp.a.file, fp.b.file));
    if (it == spans.end()) return false;
    near.clear();
    // Keeps only matches whose inclusive line ranges overlap the fragment on both sides.
    for (const SpanPair& s : it->second)
      if (s.a_start <= fp.a.end_line && fp.a.start_line <= s.a_end && s.b_start <= fp.b.end_line &&
          fp.b.start_line <= s.b_end)
        near.push_back(s);
    if (near.empty()) return false;
    const std::vector<uint32_t>& la = streams[fp.a.file].lines;
    const std::vector<uint32_t>& lb = streams[fp.b.file].lines;
    // The current run of unexplained token pairs, ending at i, and the
    // lines of code it spans on each side.
    uint32_t run = 0, lines_a = 0, lines_b = 0;
    for (uint32_t i = 0; i < fp.tokens; ++i) {
      // Token i of one side pairs with token i of the other, since both sides hold the same
      // tokens.
      const uint32_t x = la[fp.a.first + i], y = lb[fp.b.first + i];
      const bool explained = std::any_of(near.begin(), near.end(), [&](const SpanPair& s) {
        return s.a_start <= x && x <= s.a_end && s.b_start <= y && y <= s.b_end;
      });
      if (explained) {
        run = lines_a = lines_b = 0;
        continue;
      }
      // A new code line is counted when the run starts or the line changes.
      lines_a += run == 0 || la[fp.a.first + i - 1] != x;
      lines_b += run == 0 || lb[fp.b.first + i - 1] != y;
      ++run;
      // One unexplained stretch as large as a reportable fragment keeps it; if the loop ends
      // without one, every gap was too small and the fragment is erased.
      if (run >= params.min_tokens && lines_a >= params.min_lines && lines_b >= params.min_lines) return false;
    }
    return true;
  });
}

}  // namespace velmora
