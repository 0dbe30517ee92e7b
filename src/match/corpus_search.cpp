// The candidate search over a corpus: candidate generation with exact
// pruning on the 4-gram and name paths, and the matching of queries.
#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

#include <tbb/parallel_for.h>

#include "match/corpus.h"
#include "match/corpus_eval.h"
#include "match/corpus_index.h"
#include "match/pair_rules.h"

namespace velmora {

namespace {

// A query word's posting list on the name path, the word's index among the
// query's words, and the range of unit word counts read in it.
struct WordList {
  const std::vector<uint32_t>* list;
  uint32_t index;
  uint32_t id;  // the word's number (CorpusIndex::word_id)
  uint32_t lo, hi;
};

// Per-thread search memory, sized to the largest corpus seen. The flags and
// counters are all clear between searches: each search clears what it set.
struct Scratch {
  std::vector<uint8_t> seen;
  std::vector<uint32_t> flagged;         // the units flagged in `seen`, in order of flagging
  std::vector<uint32_t> count;           // shared name words, or shared 4-grams on the probe
  std::vector<uint32_t> first_word;      // name path: 1 + index of the first query word a unit has
  std::vector<uint32_t> shared_callees;  // related units: callees shared with the query
  std::vector<uint32_t> touched;         // the units with a non-zero `count`
  std::vector<std::pair<uint32_t, uint32_t>> by_length;  // (posting length, key)
  std::vector<uint64_t> verify;                           // skipped 4-grams outside the bitmasks
  // Per unit size, the least shared count that can pass (kUnknown: not yet
  // worked out for this query; kNever: none), and the sizes to reset.
  static constexpr uint32_t kUnknown = UINT32_MAX, kNever = UINT32_MAX - 1;
  std::vector<uint32_t> need;
  std::vector<uint32_t> need_set;
  std::vector<std::pair<uint32_t, uint32_t>> found;      // (position, shared)
  std::vector<WordList> word_lists;
  // Per twin class of the corpus, the outcome of scoring it against the
  // current query: kUnscored, kRejected or an index into `scored`.
  static constexpr int32_t kUnscored = -1, kRejected = -2;
  std::vector<int32_t> outcome;
  std::vector<uint32_t> outcome_set;
  std::vector<Scores> scored;
  std::vector<std::pair<uint32_t, int32_t>> evaluated;  // (position, index into scored)

  void fit(size_t n) {
    if (seen.size() < n) seen.resize(n, 0);
    if (count.size() < n) count.resize(n, 0);
    if (first_word.size() < n) first_word.resize(n, 0);
    if (shared_callees.size() < n) shared_callees.resize(n, 0);
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

void clear_flags(Scratch& sc) {
  for (uint32_t pos : sc.flagged) sc.seen[pos] = 0;
  sc.flagged.clear();
}

// The pair rules of one query (pair_rules.h), read against the corpus's
// compact per-unit view instead of the unit records.
struct QueryGate {
  PairSide query;
  uint32_t min_lines;

  QueryGate(const Unit& q, const MatchParams& p) : query(pair_side(q)), min_lines(p.min_lines) {}

  // The gate of every pair of this query, whatever the other unit.
  PairGate always() const { return pair_gate(query, kLenientSide, min_lines); }
  PairGate with(const CorpusIndex& ix, uint32_t pos) const { return pair_gate(query, ix.pair_side(pos), min_lines); }
};

// Every weighted signal at its most favourable value: 1 under a positive
// weight, 0 under a negative one.
Scores best_case(const Weights& w) {
  Scores s;
  auto pick = [](double weight) { return weight < 0 ? 0.0 : 1.0; };
  s.structural = pick(w.structural);
  s.loose = pick(w.loose);
  s.kinds = pick(w.kinds);
  s.literals = pick(w.literals);
  s.api = pick(w.api);
  s.name = pick(w.name);
  s.callees = pick(w.callees);
  s.stmt_exact = pick(w.stmt_exact);
  s.stmt_shape = pick(w.stmt_shape);
  s.stmt_lcs = pick(w.stmt_lcs);
  return s;
}

// The query's words some unit has, most common first, each with the range
// of unit word counts read in its list. With `by_prefix`, the r-th list
// (from 0) is read only for the word counts c at which a unit holding r + 1
// of the query's words can still reach min_name; a list with no such count
// is left unread.
void choose_word_lists(const CorpusIndex& ix, const Unit& query, const MatchParams& p, bool by_prefix,
                       std::vector<WordList>& lists) {
  const size_t k = query.name_words.size();
  lists.clear();
  for (uint32_t i = 0; i < k; ++i)
    if (auto it = ix.word_id.find(query.name_words[i]); it != ix.word_id.end())
      lists.push_back({&ix.by_word[it->second], i, it->second, 0, UINT32_MAX});
  std::stable_sort(lists.begin(), lists.end(),
                   [](const WordList& x, const WordList& y) { return x.list->size() > y.list->size(); });
  if (!by_prefix) return;
  for (size_t r = 0; r < lists.size(); ++r) {
    auto readable = [&](uint32_t c) { return jaccard_from_count(k, c, std::min<size_t>({r + 1, c, k})) >= p.min_name; };
    uint32_t c = 0;
    while (c <= ix.max_word_count && !readable(c)) ++c;
    lists[r].lo = c;
    while (c <= ix.max_word_count && readable(c)) ++c;
    lists[r].hi = c - 1;  // the readable counts are one range: the bound rises to r + 1, then falls
  }
}

// Counts, per unit met in the chosen ranges of the word lists, the words it
// shares with the query (sc.count) and 1 + the index of the first of them
// (sc.first_word); the units met go to sc.touched.
void count_shared_words(const CorpusIndex& ix, Scratch& sc) {
  sc.touched.clear();
  for (const WordList& wl : sc.word_lists) {
    if (wl.lo > wl.hi) continue;
    auto first = std::partition_point(wl.list->begin(), wl.list->end(),
                                      [&](uint32_t pos) { return ix.word_count[pos] < wl.lo; });
    auto last = std::partition_point(first, wl.list->end(), [&](uint32_t pos) { return ix.word_count[pos] <= wl.hi; });
    for (auto it = first; it != last; ++it) {
      uint32_t pos = *it;
      if (sc.count[pos]++ == 0) {
        sc.touched.push_back(pos);
        sc.first_word[pos] = wl.index + 1;
      } else {
        sc.first_word[pos] = std::min(sc.first_word[pos], wl.index + 1);
      }
    }
  }
}

// The number of word lists skipped for a unit: the most common ones whose
// range leaves out its word count.
uint32_t skipped_lists(const CorpusIndex& ix, const Scratch& sc, uint32_t pos) {
  const uint32_t c = ix.word_count[pos];
  uint32_t r = 0;
  while (r < sc.word_lists.size() && !(sc.word_lists[r].lo <= c && c <= sc.word_lists[r].hi)) ++r;
  return r;
}

// Adds the words of the first `skipped` lists that the unit holds, read from
// its own words, to its counts.
void count_skipped_words(const CorpusIndex& ix, Scratch& sc, uint32_t pos, uint32_t skipped) {
  const std::span<const uint32_t> words = ix.words_of(pos);
  for (uint32_t r = 0; r < skipped; ++r) {
    const WordList& wl = sc.word_lists[r];
    if (std::binary_search(words.begin(), words.end(), wl.id)) {
      ++sc.count[pos];
      sc.first_word[pos] = std::min(sc.first_word[pos], wl.index + 1);
    }
  }
}

// The name path's test of one unit: whether its name similarity (from the
// shared word count, or 1 when both have comparable vectors), the pair rules
// and the best-case combined score let it pass. Always true without pruning.
struct NameBound {
  const CorpusIndex& ix;
  const Unit& query;
  const MatchParams& p;
  bool prune;
  int64_t qlen;  // the query's vector length, -1 without one
  QueryGate qgate;
  Scores top;

  NameBound(const CorpusIndex& ix, const Unit& query, const MatchParams& p, bool prune)
      : ix(ix), query(query), p(p), prune(prune),
        qlen(query.embedding ? static_cast<int64_t>(query.embedding->size()) : -1), qgate(query, p),
        top(best_case(p.weights)) {}

  bool passes(uint32_t pos, uint32_t shared_words) {
    if (!prune) return true;
    double name = qlen >= 0 && ix.embedding_len[pos] == qlen
                      ? 1.0
                      : jaccard_from_count(query.name_words.size(), ix.word_count[pos], shared_words);
    if (!(name >= p.min_name)) return false;
    const PairGate g = qgate.with(ix, pos);
    if (g.alike_names && !(name >= kAlikeName)) return false;
    size_t size = ix.kgram_count[pos], n = query.kgrams.size();
    double structural = jaccard_from_count(n, size, std::min(n, size));
    if (g.near_identical && !(structural >= kNearIdentical)) return false;
    if (p.weights.name >= 0) top.name = name;
    if (p.weights.structural >= 0) top.structural = structural;
    return combine(p.weights, top) >= p.threshold;
  }
};

// Appends the units of the name groups whose vector is close to the query's,
// in group order, skipping units already met; each is flagged in sc.seen.
void add_embedding_neighbours(const CorpusIndex& ix, const Unit& query, const MatchParams& p, NameBound& bound,
                              Scratch& sc, std::vector<uint32_t>& out) {
  const std::vector<float>& qv = *query.embedding;
  for (const auto& [vec, members] : ix.name_groups) {
    if (vec->size() != qv.size()) continue;
    if (embedding_dot(qv, *vec) >= p.weights.embed_floor + 0.1)
      for (uint32_t pos : members) {
        if (sc.count[pos] != 0 || sc.seen[pos]) continue;
        sc.seen[pos] = 1;
        sc.flagged.push_back(pos);
        if (bound.passes(pos, 0)) out.push_back(pos);
      }
  }
}

// Units sharing a name word with the query, in order of the query's words
// (then position), then the units of name groups whose vector is close to
// the query's. When scores follow (`prune`), a unit whose name or best-case
// combined score cannot pass is dropped here, from compact per-unit counts.
//
// Without an embedding on the query, the name similarity is the word
// Jaccard, exact from the number of shared words, and min_name prunes by
// prefix filtering: a unit of c words needs some least number s of shared
// words, so it holds one of the query's words outside the s − 1 most common
// ones. The posting list of the r-th most common word (from 0) is therefore
// read only for the word counts c whose least s is at most r + 1 (they form
// one range, and the lists are ordered by word count), and the shared count
// of a unit found is completed over the lists skipped for its word count.
void name_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p, bool prune,
                     std::vector<uint32_t>& out) {
  const CorpusIndex& ix = *corpus.index;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  const bool by_prefix = prune && !query.embedding;
  choose_word_lists(ix, query, p, by_prefix, sc.word_lists);
  count_shared_words(ix, sc);

  NameBound bound(ix, query, p, prune);
  sc.found.clear();  // (1 + first query word index, position)
  for (uint32_t pos : sc.touched) {
    if (by_prefix) {
      // Holding every skipped word is the best case; only then is the unit
      // itself read.
      uint32_t skipped = skipped_lists(ix, sc, pos);
      if (skipped > 0) {
        if (!bound.passes(pos, sc.count[pos] + skipped)) continue;
        count_skipped_words(ix, sc, pos, skipped);
      }
    }
    if (bound.passes(pos, sc.count[pos])) sc.found.push_back({sc.first_word[pos], pos});
  }
  std::sort(sc.found.begin(), sc.found.end());
  for (auto [word, pos] : sc.found) out.push_back(pos);
  if (query.embedding && !ix.name_groups.empty()) add_embedding_neighbours(ix, query, p, bound, sc, out);
  for (uint32_t pos : sc.touched) sc.count[pos] = sc.first_word[pos] = 0;
  clear_flags(sc);
}

// Bits set in both masks, over the words of `a` listed in `words` (those
// not zero). Cloned for processors with a popcount instruction, which the
// baseline x86-64 target lacks.
__attribute__((target_clones("popcnt", "default"))) uint32_t common_shared(const uint64_t* a,
                                                                           const uint8_t* words, size_t nwords,
                                                                           const uint64_t* b) {
  uint32_t n = 0;
  for (size_t i = 0; i < nwords; ++i) n += static_cast<uint32_t>(std::popcount(a[words[i]] & b[words[i]]));
  return n;
}

// A set of the corpus's common 4-grams as a bitmask, with the mask words
// that hold any bit, so counting what a unit shares of it reads only those.
struct CommonSet {
  uint64_t bits[CorpusIndex::kCommonWords] = {};
  uint8_t words[CorpusIndex::kCommonWords];
  size_t nwords = 0;
  size_t size = 0;

  void add(int bit) {
    bits[bit / 64] |= uint64_t{1} << (bit % 64);
    ++size;
  }
  // Call once every bit is in, before shared_with.
  void seal() {
    for (size_t w = 0; w < CorpusIndex::kCommonWords; ++w)
      if (bits[w] != 0) words[nwords++] = static_cast<uint8_t>(w);
  }
  uint32_t shared_with(const uint64_t* mask) const { return common_shared(bits, words, nwords, mask); }
};

// The part of a size-ordered posting list whose units have [lo, hi] 4-grams.
std::span<const uint32_t> in_size_range(const CorpusIndex& ix, std::span<const uint32_t> list, size_t lo,
                                        size_t hi) {
  auto first = std::partition_point(list.begin(), list.end(), [&](uint32_t pos) { return ix.kgram_count[pos] < lo; });
  auto last = std::partition_point(first, list.end(), [&](uint32_t pos) { return ix.kgram_count[pos] <= hi; });
  return {first, last};
}

// How many elements two sorted sets share: a merge when their sizes are
// alike, a galloping search of the smaller in the larger otherwise.
uint32_t count_common(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  const std::vector<uint64_t>& few = a.size() <= b.size() ? a : b;
  const std::vector<uint64_t>& many = a.size() <= b.size() ? b : a;
  uint32_t n = 0;
  if (many.size() / 16 <= few.size()) {
    size_t i = 0, j = 0;
    while (i < few.size() && j < many.size()) {
      uint64_t x = few[i], y = many[j];
      n += x == y;
      i += x <= y;
      j += y <= x;
    }
    return n;
  }
  auto it = many.begin();
  for (uint64_t h : few) {
    it = std::lower_bound(it, many.end(), h);
    if (it == many.end()) break;
    n += *it == h;
  }
  return n;
}

// The structural side of a query's bound: whether a unit of `size` 4-grams
// sharing `shared` of the query's n can still reach the threshold when the
// other signals take the values in `rest`. The bound is the combined sum
// itself, so it is exact in floating point; it only grows with the shared
// count.
struct KgramBound {
  const MatchParams* p;
  size_t n;
  Scores rest;
  bool near_identical = false;  // the pair needs structure near-identical (PairGate)

  bool passes(size_t size, size_t shared) {
    rest.structural = jaccard_from_count(n, size, std::min<size_t>({shared, n, size}));
    if (near_identical && !(rest.structural >= kNearIdentical)) return false;
    return combine(p->weights, rest) >= p->threshold;
  }
};

// The unit sizes that can pass at all, as [lo, hi]: with every 4-gram
// shared, the bound rises with the size up to n and falls after, so they
// form one window, found by bisection on the bound. lo is also the least
// shared count that can pass at any size (a Jaccard is at most shared / n).
// False when not even a unit equal to the query can pass.
bool size_window(KgramBound& b, size_t max_size, size_t& lo, size_t& hi) {
  const size_t n = b.n;
  if (!b.passes(n, n)) return false;
  size_t x = 0, y = n;
  while (x < y) {
    size_t mid = x + (y - x) / 2;
    if (b.passes(mid, mid)) y = mid;
    else x = mid + 1;
  }
  lo = x;
  x = n, y = std::max(n, max_size);
  while (x < y) {
    size_t mid = x + (y - x + 1) / 2;
    if (b.passes(mid, n)) x = mid;
    else y = mid - 1;
  }
  hi = x;
  return true;
}

// Units that share a name word or a callee with the query, when those
// signals carry weight: their name and callee similarities are known from
// the shared counts, which bounds their structure much more tightly than the
// best case does. Each is decided here on its own, its shared 4-grams
// counted exactly; the found ones go to sc.found, and every unit looked at
// is flagged in sc.seen so the 4-gram probe passes over it.
void related_candidates(const Corpus& corpus, const Unit& query, KgramBound bound, uint32_t m,
                        bool by_name, bool by_callee, size_t lo, size_t hi) {
  const CorpusIndex& ix = *corpus.index;
  Scratch& sc = scratch();
  sc.flagged.clear();
  auto gather = [&](const std::vector<std::string>& keys,
                    const std::unordered_map<std::string, std::vector<uint32_t>>& index,
                    std::vector<uint32_t>& count) {
    for (const std::string& key : keys)
      if (auto it = index.find(key); it != index.end())
        for (uint32_t pos : in_size_range(ix, it->second, lo, hi)) {
          ++count[pos];
          if (!sc.seen[pos]) sc.seen[pos] = 1, sc.flagged.push_back(pos);
        }
  };
  if (by_name) gather(query.name_words, ix.by_word_sized, sc.count);
  if (by_callee) gather(query.callees, ix.by_callee, sc.shared_callees);
  // The query's common 4-grams as a bitmask, and how many others it has: the
  // shared count of a unit is at most the common ones both hold plus the
  // fewer of the two sides' others, a bound read before the exact merge.
  const size_t n = bound.n;
  CommonSet qcommon;
  size_t q_rest = 0;
  for (uint64_t h : query.kgrams) {
    uint32_t k = ix.key_of(h);
    if (k == 0) continue;
    if (int bit = ix.common_bit[k - 1]; bit >= 0) qcommon.add(bit);
    else ++q_rest;
  }
  qcommon.seal();
  const QueryGate qgate(query, *bound.p);
  for (uint32_t pos : sc.flagged) {
    if (by_name) bound.rest.name = jaccard_from_count(query.name_words.size(), ix.word_count[pos], sc.count[pos]);
    if (by_callee)
      bound.rest.callees = jaccard_from_count(query.callees.size(), ix.callee_count[pos], sc.shared_callees[pos]);
    sc.count[pos] = sc.shared_callees[pos] = 0;
    const PairGate g = qgate.with(ix, pos);
    if (by_name && g.alike_names && !(bound.rest.name >= kAlikeName)) continue;
    bound.near_identical = g.near_identical;
    const size_t size = ix.kgram_count[pos];
    if (!bound.passes(size, std::min(n, size))) continue;
    const size_t common = qcommon.shared_with(ix.common_mask(pos));
    if (!bound.passes(size, common + std::min<size_t>(q_rest, size - ix.common_count[pos]))) continue;
    const std::vector<uint64_t>& kgrams = corpus.units[pos].kgrams;
    uint32_t shared = count_common(query.kgrams, kgrams);
    if (shared >= m && bound.passes(size, shared)) sc.found.push_back({pos, shared});
  }
}

// How kgram_candidates has set up the probe.
struct ProbePlan {
  bool prune = false;          // scores follow: drop units that cannot pass
  size_t skipped = 0;          // the first (longest) lists of sc.by_length left unread
  size_t lo = 0, hi = SIZE_MAX;  // the unit sizes read when pruning
  uint32_t min_shared = 1;     // the least number of shared 4-grams
  bool no_shared_name = false;  // every unit met shares no name word with the query
};

// The 4-gram probe of kgram_candidates: reads the postings of the query's
// 4-grams in sc.by_length past the skipped ones, within the size window when
// pruning, and completes and checks the shared count of every unit found that
// is not flagged in sc.seen.
void probe_kgrams(const Corpus& corpus, const Unit& query, KgramBound& bound, const ProbePlan plan) {
  const CorpusIndex& ix = *corpus.index;
  Scratch& sc = scratch();
  CommonSet unprobed;
  sc.verify.clear();
  for (size_t i = 0; i < plan.skipped; ++i) {
    uint32_t k = sc.by_length[i].second;
    if (int bit = ix.common_bit[k - 1]; bit >= 0) unprobed.add(bit);
    else sc.verify.push_back(ix.keys[k - 1]);
  }
  unprobed.seal();
  std::sort(sc.verify.begin(), sc.verify.end());

  // The least shared count that passes at a unit size, worked out once per
  // size and query.
  const size_t n = query.kgrams.size();
  auto need_at = [&](uint32_t size) {
    uint32_t& need = sc.need[size];
    if (need != Scratch::kUnknown) return need;
    sc.need_set.push_back(size);
    const size_t most = std::min<size_t>(n, size);
    if (!bound.passes(size, most)) return need = Scratch::kNever;
    size_t a = 0, b = most;
    while (a < b) {
      size_t mid = a + (b - a) / 2;
      if (bound.passes(size, mid)) b = mid;
      else a = mid + 1;
    }
    return need = static_cast<uint32_t>(a);
  };
  // Pair rules of the candidate side: with no name word shared, a pair that
  // needs names alike cannot pass at all.
  const QueryGate qgate(query, *bound.p);
  auto reachable = [&](uint32_t pos, size_t shared) {
    if (shared < plan.min_shared) return false;
    if (!plan.prune) return true;
    const size_t size = ix.kgram_count[pos];
    if (shared < need_at(static_cast<uint32_t>(size))) return false;
    const PairGate g = qgate.with(ix, pos);
    if (plan.no_shared_name && g.alike_names) return false;
    return !g.near_identical || jaccard_from_count(n, size, std::min<size_t>({shared, n, size})) >= kNearIdentical;
  };

  sc.touched.clear();
  for (size_t i = plan.skipped; i < sc.by_length.size(); ++i) {
    std::span<const uint32_t> list = ix.postings_of_key(sc.by_length[i].second);
    if (plan.prune) list = in_size_range(ix, list, plan.lo, plan.hi);
    for (uint32_t pos : list)
      if (sc.count[pos]++ == 0) sc.touched.push_back(pos);
  }
  for (uint32_t pos : sc.touched) {
    uint32_t shared = sc.count[pos];
    sc.count[pos] = 0;
    if (sc.seen[pos] || !reachable(pos, shared + plan.skipped)) continue;
    if (unprobed.size > 0) {
      shared += unprobed.shared_with(ix.common_mask(pos));
      if (!reachable(pos, shared + sc.verify.size())) continue;
    }
    if (!sc.verify.empty()) shared += count_common(sc.verify, corpus.units[pos].kgrams);
    if (reachable(pos, shared)) sc.found.push_back({pos, shared});
  }
  for (uint32_t size : sc.need_set) sc.need[size] = Scratch::kUnknown;
  sc.need_set.clear();
}

// Hands sc.found over in ascending position.
void finish_candidates(std::vector<uint32_t>& out, std::vector<uint32_t>* shared_out) {
  Scratch& sc = scratch();
  std::sort(sc.found.begin(), sc.found.end());
  for (auto [pos, shared] : sc.found) {
    out.push_back(pos);
    if (shared_out) shared_out->push_back(shared);
  }
}

// Units sharing at least m of the query's n 4-grams, with the number they
// share (prefix filtering). Such a unit shares at most m − 1 of any m − 1
// query 4-grams, so it holds one of the others: only the postings of the
// n − m + 1 rarest are read. The shared count of a unit found that way is
// then completed over the m − 1 skipped 4-grams: by popcount for those among
// the corpus's most common ones, by a search in the unit's sorted 4-grams for
// the rest. The set and the counts equal those of counting all n posting
// lists, at a fraction of the cost on large code bases.
//
// When scores follow (shared_out), units that cannot reach the threshold
// even with every other signal at its best are dropped on the way, and the
// units related to the query by name words or callees are decided apart
// (related_candidates): every other unit then scores 0 on those signals,
// which raises the count it needs, and with it the number of posting lists
// the probe may skip.
void kgram_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p,
                      std::vector<uint32_t>& out, std::vector<uint32_t>* shared_out) {
  const CorpusIndex& ix = *corpus.index;
  const size_t n = query.kgrams.size();
  if (n == 0) return;
  const uint32_t m = min_shared_kgrams(n, p);
  if (m > n) return;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  sc.found.clear();
  sc.flagged.clear();

  const bool prune = shared_out && p.weights.structural >= 0;
  KgramBound bound{&p, n, best_case(p.weights)};
  size_t lo = 0, hi = SIZE_MAX, least = m;
  // Without an embedding on the query, its name similarity is the word
  // Jaccard: 0 for a unit sharing no word.
  const bool by_name = prune && p.weights.name > 0 && !query.embedding;
  if (prune) {
    const PairGate always = QueryGate(query, p).always();
    bound.near_identical = always.near_identical;
    const bool by_callee = p.weights.callees > 0;
    if (by_name || by_callee) {
      // The sizes no unit can pass at, whatever it shares.
      if (!size_window(bound, ix.max_kgram_count, lo, hi)) return;
      related_candidates(corpus, query, bound, m, by_name, by_callee, lo, hi);
      if (by_name) bound.rest.name = 0;
      if (by_callee) bound.rest.callees = 0;
    }
    if (!size_window(bound, ix.max_kgram_count, lo, hi)) {
      clear_flags(sc);
      return finish_candidates(out, shared_out);
    }
    least = std::max<size_t>(least, lo);
    if (sc.need.size() <= ix.max_kgram_count) sc.need.resize(ix.max_kgram_count + 1, Scratch::kUnknown);
    if (by_name && always.alike_names) least = n + 1;  // every pair needs a shared name word
  }

  // The query's 4-grams that some unit holds, longest posting list first.
  sc.by_length.clear();
  for (uint64_t h : query.kgrams)
    if (uint32_t k = ix.key_of(h)) sc.by_length.push_back({ix.offsets[k] - ix.offsets[k - 1], k});
  const size_t skipped = least - 1;
  if (sc.by_length.size() > skipped) {
    std::sort(sc.by_length.begin(), sc.by_length.end(),
              [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    probe_kgrams(corpus, query, bound, ProbePlan{prune, skipped, lo, hi, m, by_name});
  }
  clear_flags(sc);
  finish_candidates(out, shared_out);
}

// Whether two units share lines of one file (a unit, its class, its methods).
bool overlaps(const Unit& q, const Unit& c) {
  return c.file == q.file && c.start_line <= q.end_line && q.start_line <= c.end_line;
}

bool filtered_out(const Unit& q, const Unit& c, const MatchParams& p) {
  return !searchable(c, p) || !same_family(q.lang, c.lang) || overlaps(q, c);
}

}  // namespace


namespace {

// Candidates, and on the 4-gram path how many 4-grams each shares.
void find_candidates(const Corpus& corpus, const Unit& query, const MatchParams& params,
                     std::vector<uint32_t>& out, std::vector<uint32_t>* shared) {
  if (corpus.units.empty()) return;
  if (params.min_name > 0) name_candidates(corpus, query, params, shared != nullptr, out);
  else kgram_candidates(corpus, query, params, out, shared);
}

}  // namespace

std::vector<uint32_t> candidates(const Corpus& corpus, const Unit& query, const MatchParams& params) {
  std::vector<uint32_t> out;
  find_candidates(corpus, query, params, out, nullptr);
  return out;
}

std::vector<std::pair<uint32_t, Scores>> best_for(const Corpus& corpus, const Unit& query,
                                                  const MatchParams& params) {
  std::vector<std::pair<uint32_t, Scores>> accepted;
  std::vector<uint32_t> cands, shared;
  find_candidates(corpus, query, params, cands, &shared);
  for (size_t i = 0; i < cands.size(); ++i) {
    const Unit& c = corpus.units[cands[i]];
    if (filtered_out(query, c, params)) continue;
    Scores s;
    int64_t common = i < shared.size() ? static_cast<int64_t>(shared[i]) : -1;
    if (evaluate_pair(query, c, params, common, s)) accepted.push_back({cands[i], s});
  }
  std::stable_sort(accepted.begin(), accepted.end(), [](const auto& x, const auto& y) {
    return total_order_key(x.second.combined) > total_order_key(y.second.combined);
  });
  if (accepted.size() > params.top_k) accepted.resize(params.top_k);
  return accepted;
}

namespace {

void append_matches(const Corpus& corpus, const Unit& q, const MatchParams& params,
                    std::vector<Match>& out) {
  if (!searchable(q, params)) return;
  for (auto& [pos, s] : best_for(corpus, q, params))
    out.push_back({unit_ref(q), unit_ref(corpus.units[pos]), s});
}

}  // namespace

std::vector<Match> find_matches(const std::vector<Unit>& queries, const Corpus& corpus,
                                const MatchParams& params) {
  std::vector<Match> out;
  progress_add_total(params.progress, queries.size());
  for (const Unit& q : queries) {
    append_matches(corpus, q, params, out);
    progress_step(params.progress);
  }
  return out;
}

namespace {

// The matches of every member of twin class t, each into per[member]. The
// candidates and their scores are the same for every member, so they are
// worked out once, and once per twin class among the candidates; only the
// overlap rule, which reads places, is applied member by member. The result
// is that of best_for for each member.
void twin_matches(const Corpus& corpus, uint32_t t, const MatchParams& params,
                  std::vector<std::vector<Match>>& per) {
  const CorpusIndex& ix = *corpus.index;
  std::span<const uint32_t> members{ix.twin_members.data() + ix.twin_offsets[t],
                                    ix.twin_members.data() + ix.twin_offsets[t + 1]};
  const Unit& rep = corpus.units[members[0]];
  if (!searchable(rep, params)) return;
  std::vector<uint32_t> cands, shared;
  find_candidates(corpus, rep, params, cands, &shared);
  Scratch& sc = scratch();
  if (sc.outcome.size() < ix.twin_offsets.size()) sc.outcome.resize(ix.twin_offsets.size(), Scratch::kUnscored);
  sc.scored.clear();
  sc.evaluated.clear();
  for (size_t i = 0; i < cands.size(); ++i) {
    const Unit& c = corpus.units[cands[i]];
    if (!searchable(c, params) || !same_family(rep.lang, c.lang)) continue;
    if (std::all_of(members.begin(), members.end(), [&](uint32_t q) { return overlaps(corpus.units[q], c); }))
      continue;
    int32_t& outcome = sc.outcome[ix.twin[cands[i]]];
    if (outcome == Scratch::kUnscored) {
      sc.outcome_set.push_back(ix.twin[cands[i]]);
      Scores s;
      int64_t common = i < shared.size() ? static_cast<int64_t>(shared[i]) : -1;
      if (evaluate_pair(rep, c, params, common, s)) {
        outcome = static_cast<int32_t>(sc.scored.size());
        sc.scored.push_back(s);
      } else {
        outcome = Scratch::kRejected;
      }
    }
    if (outcome >= 0) sc.evaluated.push_back({cands[i], outcome});
  }
  for (uint32_t c : sc.outcome_set) sc.outcome[c] = Scratch::kUnscored;
  sc.outcome_set.clear();

  std::vector<std::pair<uint32_t, int32_t>> accepted;
  for (uint32_t qpos : members) {
    const Unit& q = corpus.units[qpos];
    accepted.clear();
    for (auto e : sc.evaluated)
      if (!overlaps(q, corpus.units[e.first])) accepted.push_back(e);
    std::stable_sort(accepted.begin(), accepted.end(), [&](auto x, auto y) {
      return total_order_key(sc.scored[x.second].combined) > total_order_key(sc.scored[y.second].combined);
    });
    if (accepted.size() > params.top_k) accepted.resize(params.top_k);
    for (auto [pos, k] : accepted) per[qpos].push_back({unit_ref(q), unit_ref(corpus.units[pos]), sc.scored[k]});
  }
}

std::vector<Match> concatenate(std::vector<std::vector<Match>>& per) {
  std::vector<Match> out;
  for (auto& v : per)
    for (Match& m : v) out.push_back(std::move(m));
  return out;
}

}  // namespace

std::vector<Match> find_self_matches(const Corpus& corpus, const MatchParams& params) {
  const size_t classes = corpus.index->twin_offsets.size() - 1;
  std::vector<std::vector<Match>> per(corpus.units.size());
  const auto& offsets = corpus.index->twin_offsets;
  progress_add_total(params.progress, corpus.units.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, classes, 1), [&](const auto& r) {
    for (size_t t = r.begin(); t != r.end(); ++t) {
      twin_matches(corpus, static_cast<uint32_t>(t), params, per);
      progress_step(params.progress, offsets[t + 1] - offsets[t]);
    }
  });
  return concatenate(per);
}

std::vector<Match> find_matches_parallel(const std::vector<Unit>& queries, const Corpus& corpus,
                                         const MatchParams& params) {
  std::vector<std::vector<Match>> per(queries.size());
  progress_add_total(params.progress, queries.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, queries.size(), 1), [&](const auto& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) {
      append_matches(corpus, queries[i], params, per[i]);
      progress_step(params.progress);
    }
  });
  return concatenate(per);
}

}  // namespace velmora

