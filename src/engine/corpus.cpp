#include "engine/corpus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

#include <tbb/parallel_for.h>

#include "engine/corpus_eval.h"

namespace velmora {

// The three indexes of a corpus (see corpus.h for the layout).
struct CorpusIndex {
  // 4-gram postings: keys[k] is a distinct hash, its positions are
  // postings[offsets[k] .. offsets[k+1]); slots maps hash → k + 1 (0 empty).
  std::vector<uint64_t> keys;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> postings;
  std::vector<uint32_t> slots;
  uint64_t mask = 0;

  // The kCommon most frequent 4-grams get a bit each, and every unit a
  // bitmask of the ones it holds (kCommonWords words per unit), so how many
  // of them two units share is a popcount instead of a walk over long
  // posting lists. common_bit[k] is the bit of keys[k], or -1.
  static constexpr size_t kCommon = 512, kCommonWords = kCommon / 64;
  std::vector<int16_t> common_bit;
  // Per unit, read without touching the unit records.
  std::vector<uint32_t> kgram_count;
  std::vector<uint32_t> word_count;
  uint32_t max_kgram_count = 0;
  std::vector<int64_t> embedding_len;  // -1: no embedding
  std::vector<uint64_t> common_masks;

  std::unordered_map<std::string, std::vector<uint32_t>> by_word;
  std::vector<std::pair<Embedding, std::vector<uint32_t>>> name_groups;

  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

  // The slot of `h`: where it is stored, or the empty slot where it would go.
  size_t slot_of(uint64_t h) const {
    size_t s = mix(h) & mask;
    while (slots[s] != 0 && keys[slots[s] - 1] != h) s = (s + 1) & mask;
    return s;
  }

  // keys index of `h` + 1, or 0 when no unit holds it.
  uint32_t key_of(uint64_t h) const { return slots.empty() ? 0 : slots[slot_of(h)]; }

  std::span<const uint32_t> postings_of_key(uint32_t k) const {
    if (k == 0) return {};
    return {postings.data() + offsets[k - 1], postings.data() + offsets[k]};
  }
  std::span<const uint32_t> kgram_postings(uint64_t h) const { return postings_of_key(key_of(h)); }
  const uint64_t* common_mask(uint32_t pos) const { return common_masks.data() + pos * kCommonWords; }
};

namespace {

void build_kgram_index(const std::vector<Unit>& units, CorpusIndex& ix) {
  size_t total = 0;
  for (const Unit& u : units) total += u.kgrams.size();
  size_t cap = 16;
  while (cap < 2 * total) cap <<= 1;
  ix.slots.assign(cap, 0);
  ix.mask = cap - 1;
  std::vector<uint32_t> counts;
  for (const Unit& u : units)
    for (uint64_t h : u.kgrams) {
      size_t s = ix.slot_of(h);
      if (ix.slots[s] == 0) {
        ix.keys.push_back(h);
        counts.push_back(0);
        ix.slots[s] = static_cast<uint32_t>(ix.keys.size());
      }
      ++counts[ix.slots[s] - 1];
    }
  ix.offsets.assign(ix.keys.size() + 1, 0);
  for (size_t k = 0; k < counts.size(); ++k) ix.offsets[k + 1] = ix.offsets[k] + counts[k];
  ix.postings.resize(total);
  std::vector<uint32_t> fill(ix.offsets.begin(), ix.offsets.end() - 1);
  for (uint32_t i = 0; i < units.size(); ++i)
    for (uint64_t h : units[i].kgrams) ix.postings[fill[ix.slots[ix.slot_of(h)] - 1]++] = i;
  // Each posting list in order of unit size (then position), so a search can
  // read only the units whose size leaves the pair a chance.
  for (const Unit& u : units) ix.kgram_count.push_back(static_cast<uint32_t>(u.kgrams.size()));
  for (uint32_t c : ix.kgram_count) ix.max_kgram_count = std::max(ix.max_kgram_count, c);
  for (size_t k = 0; k < ix.keys.size(); ++k)
    std::sort(ix.postings.begin() + ix.offsets[k], ix.postings.begin() + ix.offsets[k + 1],
              [&](uint32_t a, uint32_t b) { return std::pair(ix.kgram_count[a], a) < std::pair(ix.kgram_count[b], b); });

  std::vector<uint32_t> by_count(ix.keys.size());
  for (uint32_t k = 0; k < by_count.size(); ++k) by_count[k] = k;
  size_t common = std::min(CorpusIndex::kCommon, by_count.size());
  std::partial_sort(by_count.begin(), by_count.begin() + static_cast<long>(common), by_count.end(),
                    [&](uint32_t a, uint32_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
  ix.common_bit.assign(ix.keys.size(), -1);
  ix.common_masks.assign(units.size() * CorpusIndex::kCommonWords, 0);
  for (size_t bit = 0; bit < common; ++bit) {
    uint32_t k = by_count[bit];
    ix.common_bit[k] = static_cast<int16_t>(bit);
    for (uint32_t pos : ix.postings_of_key(k + 1))
      ix.common_masks[pos * CorpusIndex::kCommonWords + bit / 64] |= uint64_t{1} << (bit % 64);
  }
}

void build_name_indexes(const std::vector<Unit>& units, CorpusIndex& ix) {
  std::unordered_map<std::string, size_t> group_of;
  for (uint32_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    ix.word_count.push_back(static_cast<uint32_t>(u.name_words.size()));
    ix.embedding_len.push_back(u.embedding ? static_cast<int64_t>(u.embedding->size()) : -1);
    for (const std::string& w : u.name_words) ix.by_word[w].push_back(i);
    if (!u.embedding) continue;
    auto [it, fresh] = group_of.emplace(u.name, ix.name_groups.size());
    if (fresh) ix.name_groups.push_back({u.embedding, {}});
    ix.name_groups[it->second].second.push_back(i);
  }
}

// Per-thread search memory, sized to the largest corpus seen. The flags and
// counters are all clear between searches: each search clears what it set.
struct Scratch {
  std::vector<uint8_t> seen;
  std::vector<uint32_t> count;
  std::vector<uint32_t> touched;
  std::vector<std::pair<uint32_t, uint64_t>> by_rarity;  // (common bit, key)
  std::vector<uint32_t> probe;                            // keys whose postings are read
  std::vector<std::pair<uint32_t, uint32_t>> found;      // (position, shared)
  std::vector<uint32_t> later;                            // embedding candidates

  void fit(size_t n) {
    if (seen.size() < n) seen.resize(n, 0);
    if (count.size() < n) count.resize(n, 0);
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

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

// Units sharing a name word with the query, in order of the query's words,
// then the units of name groups whose vector is close to the query's. When
// scores follow (`prune`), a unit whose name or best-case combined score
// cannot pass is dropped here, from compact per-unit counts: the word Jaccard
// is exact from the number of shared words, so only an embedding can raise it.
void name_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p, bool prune,
                     std::vector<uint32_t>& out) {
  const CorpusIndex& ix = *corpus.index;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  sc.touched.clear();
  for (const std::string& w : query.name_words) {
    auto it = ix.by_word.find(w);
    if (it != ix.by_word.end())
      for (uint32_t pos : it->second)
        if (sc.count[pos]++ == 0) sc.touched.push_back(pos);
  }
  const int64_t qlen = query.embedding ? static_cast<int64_t>(query.embedding->size()) : -1;
  Scores top = best_case(p.weights);
  auto passes = [&](uint32_t pos, uint32_t shared_words) {
    if (!prune) return true;
    double name = qlen >= 0 && ix.embedding_len[pos] == qlen
                      ? 1.0
                      : jaccard_from_count(query.name_words.size(), ix.word_count[pos], shared_words);
    if (!(name >= p.min_name)) return false;
    if (p.weights.name >= 0) top.name = name;
    if (p.weights.structural >= 0) {
      size_t size = ix.kgram_count[pos], n = query.kgrams.size();
      top.structural = jaccard_from_count(n, size, std::min(n, size));
    }
    return combine(p.weights, top) >= p.threshold;
  };
  for (uint32_t pos : sc.touched)
    if (passes(pos, sc.count[pos])) out.push_back(pos);
  if (query.embedding && !ix.name_groups.empty()) {
    const std::vector<float>& qv = *query.embedding;
    for (const auto& [vec, members] : ix.name_groups) {
      if (vec->size() != qv.size()) continue;
      if (embedding_dot(qv, *vec) >= p.weights.embed_floor + 0.1)
        for (uint32_t pos : members) {
          if (sc.count[pos] != 0 || sc.seen[pos]) continue;
          sc.seen[pos] = 1;
          sc.later.push_back(pos);
          if (passes(pos, 0)) out.push_back(pos);
        }
    }
  }
  for (uint32_t pos : sc.touched) sc.count[pos] = 0;
  for (uint32_t pos : sc.later) sc.seen[pos] = 0;
  sc.later.clear();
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

// Units sharing at least m of the query's n 4-grams, with the number they
// share. Such a unit shares at most m − 1 of any m − 1 query 4-grams, so it
// is found through the postings of the others. The m − 1 left out are taken
// among the most common 4-grams, whose sharing the bitmasks count exactly:
// the set equals that of counting all n posting lists, at a fraction of the
// cost on large code bases.
void kgram_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p,
                      std::vector<uint32_t>& out, std::vector<uint32_t>* shared_out) {
  const CorpusIndex& ix = *corpus.index;
  const size_t n = query.kgrams.size();
  if (n == 0) return;
  const uint32_t m = min_shared_kgrams(n, p);
  if (m > n) return;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  // Common 4-grams of the query, most common first (bit order).
  sc.by_rarity.clear();
  sc.probe.clear();
  for (uint64_t h : query.kgrams) {
    uint32_t k = ix.key_of(h);
    if (k == 0) continue;
    int bit = ix.common_bit[k - 1];
    if (bit >= 0) sc.by_rarity.push_back({static_cast<uint32_t>(bit), k});
    else sc.probe.push_back(k);
  }
  std::sort(sc.by_rarity.begin(), sc.by_rarity.end());
  uint64_t unprobed[CorpusIndex::kCommonWords] = {};
  size_t skipped = 0;
  for (auto [bit, k] : sc.by_rarity) {
    if (skipped + 1 < m) {
      unprobed[bit / 64] |= uint64_t{1} << (bit % 64);
      ++skipped;
    } else {
      sc.probe.push_back(static_cast<uint32_t>(k));
    }
  }
  uint8_t live_words[CorpusIndex::kCommonWords];
  size_t nlive = 0;
  for (size_t w = 0; w < CorpusIndex::kCommonWords; ++w)
    if (unprobed[w] != 0) live_words[nlive++] = static_cast<uint8_t>(w);

  // When scores follow (shared_out), a unit whose 4-gram Jaccard is too low
  // for the pair to reach the threshold even with every other signal perfect
  // is dropped here already; the bound is the combined sum itself, so it is
  // exact in floating point. Jaccard grows with the shared count, so an upper
  // bound of the count gives an upper bound of the score. With every 4-gram
  // shared, it rises with the unit size up to n and falls after, so the sizes
  // that can pass form one window, found by bisection on that same bound.
  Scores top = best_case(p.weights);
  const bool prune = shared_out && p.weights.structural >= 0;
  auto reachable_size = [&](size_t size, size_t shared) {
    top.structural = jaccard_from_count(n, size, std::min<size_t>({shared, n, size}));
    return combine(p.weights, top) >= p.threshold;
  };
  auto reachable = [&](uint32_t pos, uint32_t shared) {
    return !prune || reachable_size(ix.kgram_count[pos], shared);
  };
  size_t lo = 0, hi = SIZE_MAX;
  if (prune) {
    if (!reachable_size(n, n)) return;
    size_t a = 0, b = n;  // the smallest passing size in [0, n]; n passes
    while (a < b) {
      size_t mid = a + (b - a) / 2;
      if (reachable_size(mid, mid)) b = mid;
      else a = mid + 1;
    }
    lo = a;
    a = n, b = std::max<size_t>(n, ix.max_kgram_count);  // the largest passing size; n passes
    while (a < b) {
      size_t mid = a + (b - a + 1) / 2;
      if (reachable_size(mid, n)) a = mid;
      else b = mid - 1;
    }
    hi = a;
  }

  sc.touched.clear();
  for (uint32_t k : sc.probe) {
    std::span<const uint32_t> list = ix.postings_of_key(k);
    auto first = list.begin(), last = list.end();
    if (prune) {
      first = std::partition_point(first, last, [&](uint32_t pos) { return ix.kgram_count[pos] < lo; });
      last = std::partition_point(first, last, [&](uint32_t pos) { return ix.kgram_count[pos] <= hi; });
    }
    for (auto it = first; it != last; ++it)
      if (sc.count[*it]++ == 0) sc.touched.push_back(*it);
  }
  sc.found.clear();
  for (uint32_t pos : sc.touched) {
    uint32_t shared = sc.count[pos];
    sc.count[pos] = 0;
    if (shared + skipped < m || !reachable(pos, shared + static_cast<uint32_t>(skipped))) continue;
    if (skipped > 0) shared += common_shared(unprobed, live_words, nlive, ix.common_mask(pos));
    if (shared >= m && reachable(pos, shared)) sc.found.push_back({pos, shared});
  }
  std::sort(sc.found.begin(), sc.found.end());
  for (auto [pos, shared] : sc.found) {
    out.push_back(pos);
    if (shared_out) shared_out->push_back(shared);
  }
}

bool filtered_out(const Unit& q, const Unit& c, const MatchParams& p) {
  if (!searchable(c, p)) return true;
  if (!same_family(q.lang, c.lang)) return true;
  return c.file == q.file && c.start_line <= q.end_line && q.start_line <= c.end_line;
}

}  // namespace

UnitRef unit_ref(const Unit& u) { return {u.file, u.name, u.kind, u.start_line, u.end_line}; }

std::string unit_key(const UnitRef& r) { return r.file + ":" + std::to_string(r.start_line); }

void drop_repeated_pairs(std::vector<Match>& matches) {
  std::vector<std::pair<std::string, std::string>> kept;
  kept.reserve(matches.size());
  std::vector<Match> out;
  out.reserve(matches.size());
  auto seen = [&](const std::pair<std::string, std::string>& key) {
    return std::binary_search(kept.begin(), kept.end(), key);
  };
  // A sorted vector of ordered key pairs keeps the lookups logarithmic.
  for (Match& m : matches) {
    std::string a = unit_key(m.query), b = unit_key(m.candidate);
    if (b < a) std::swap(a, b);
    std::pair<std::string, std::string> key{std::move(a), std::move(b)};
    if (seen(key)) continue;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), key), std::move(key));
    out.push_back(std::move(m));
  }
  matches = std::move(out);
}

bool searchable(const Unit& u, const MatchParams& p) {
  if (u.token_count < p.min_tokens) return false;
  if (p.skip_boilerplate && u.boilerplate) return false;
  return !(p.skip_tests && u.is_test);
}

Corpus make_corpus(std::vector<Unit> units) {
  Corpus c;
  c.units = std::move(units);
  auto ix = std::make_shared<CorpusIndex>();
  build_kgram_index(c.units, *ix);
  build_name_indexes(c.units, *ix);
  c.index = std::move(ix);
  return c;
}

uint32_t min_shared_kgrams(size_t kgram_count, const MatchParams& p) {
  const Weights& w = p.weights;
  double need = 0;
  if (w.structural > 0) {
    double rest = std::max(w.bias, 0.0);
    for (double x : {w.loose, w.kinds, w.literals, w.api, w.name, w.callees, w.stmt_exact,
                     w.stmt_shape, w.stmt_lcs})
      if (x > 0) rest += x;
    need = std::max(0.0, (p.threshold - rest) / w.structural);
  }
  double m = std::ceil(static_cast<double>(kgram_count) * need);
  if (!(m >= 1)) return 1;  // also a NaN product
  if (m >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(m);
}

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
  for (const Unit& q : queries) append_matches(corpus, q, params, out);
  return out;
}

std::vector<Match> find_matches_parallel(const std::vector<Unit>& queries, const Corpus& corpus,
                                         const MatchParams& params) {
  std::vector<std::vector<Match>> per(queries.size());
  tbb::parallel_for(tbb::blocked_range<size_t>(0, queries.size(), 1), [&](const auto& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) append_matches(corpus, queries[i], params, per[i]);
  });
  std::vector<Match> out;
  for (auto& v : per)
    for (Match& m : v) out.push_back(std::move(m));
  return out;
}

}  // namespace velmora
