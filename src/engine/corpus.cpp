#include "engine/corpus.h"

#include <algorithm>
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

  std::span<const uint32_t> kgram_postings(uint64_t h) const {
    if (slots.empty()) return {};
    uint32_t k = slots[slot_of(h)];
    if (k == 0) return {};
    return {postings.data() + offsets[k - 1], postings.data() + offsets[k]};
  }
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
}

void build_name_indexes(const std::vector<Unit>& units, CorpusIndex& ix) {
  std::unordered_map<std::string, size_t> group_of;
  for (uint32_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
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
  std::vector<std::pair<uint32_t, uint64_t>> by_rarity;  // (postings, hash)
  std::vector<uint64_t> rest;

  void fit(size_t n) {
    if (seen.size() < n) seen.resize(n, 0);
    if (count.size() < n) count.resize(n, 0);
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

std::vector<uint32_t> name_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p) {
  const CorpusIndex& ix = *corpus.index;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  std::vector<uint32_t> out;
  auto add = [&](uint32_t pos) {
    if (sc.seen[pos]) return;
    sc.seen[pos] = 1;
    out.push_back(pos);
  };
  for (const std::string& w : query.name_words) {
    auto it = ix.by_word.find(w);
    if (it != ix.by_word.end())
      for (uint32_t pos : it->second) add(pos);
  }
  if (query.embedding && !ix.name_groups.empty()) {
    const std::vector<float>& qv = *query.embedding;
    for (const auto& [vec, members] : ix.name_groups) {
      if (vec->size() != qv.size()) continue;
      if (embedding_dot(qv, *vec) >= p.weights.embed_floor + 0.1)
        for (uint32_t pos : members) add(pos);
    }
  }
  for (uint32_t pos : out) sc.seen[pos] = 0;
  return out;
}

// Units sharing at least m of the query's n 4-grams. Such a unit shares at
// least one of the n − m + 1 rarest (the other m − 1 cannot hold all m), so
// only their postings are counted; each unit found there is then checked
// against the m − 1 common ones. The set equals that of counting all n.
std::vector<uint32_t> kgram_candidates(const Corpus& corpus, const Unit& query, const MatchParams& p) {
  const CorpusIndex& ix = *corpus.index;
  const size_t n = query.kgrams.size();
  std::vector<uint32_t> out;
  if (n == 0) return out;
  const uint32_t m = min_shared_kgrams(n, p);
  if (m > n) return out;
  Scratch& sc = scratch();
  sc.fit(corpus.units.size());
  sc.by_rarity.clear();
  for (uint64_t h : query.kgrams)
    sc.by_rarity.push_back({static_cast<uint32_t>(ix.kgram_postings(h).size()), h});
  std::sort(sc.by_rarity.begin(), sc.by_rarity.end());
  const size_t probe = n - m + 1;
  sc.rest.clear();
  for (size_t k = probe; k < n; ++k) sc.rest.push_back(sc.by_rarity[k].second);
  std::sort(sc.rest.begin(), sc.rest.end());

  sc.touched.clear();
  for (size_t k = 0; k < probe; ++k)
    for (uint32_t pos : ix.kgram_postings(sc.by_rarity[k].second))
      if (sc.count[pos]++ == 0) sc.touched.push_back(pos);
  std::sort(sc.touched.begin(), sc.touched.end());
  for (uint32_t pos : sc.touched) {
    uint32_t shared = sc.count[pos];
    sc.count[pos] = 0;
    if (shared < m) {
      const std::vector<uint64_t>& ck = corpus.units[pos].kgrams;
      size_t i = 0, j = 0;
      while (shared < m && i < sc.rest.size() && j < ck.size()) {
        // Give up as soon as the common 4-grams left cannot make up the gap.
        if (shared + (sc.rest.size() - i) < m) break;
        if (sc.rest[i] < ck[j]) ++i;
        else if (ck[j] < sc.rest[i]) ++j;
        else ++shared, ++i, ++j;
      }
    }
    if (shared >= m) out.push_back(pos);
  }
  return out;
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

std::vector<uint32_t> candidates(const Corpus& corpus, const Unit& query, const MatchParams& params) {
  if (corpus.units.empty()) return {};
  return params.min_name > 0 ? name_candidates(corpus, query, params)
                             : kgram_candidates(corpus, query, params);
}

std::vector<std::pair<uint32_t, Scores>> best_for(const Corpus& corpus, const Unit& query,
                                                  const MatchParams& params) {
  std::vector<std::pair<uint32_t, Scores>> accepted;
  for (uint32_t pos : candidates(corpus, query, params)) {
    const Unit& c = corpus.units[pos];
    if (filtered_out(query, c, params)) continue;
    Scores s;
    if (evaluate_pair(query, c, params, s)) accepted.push_back({pos, s});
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
