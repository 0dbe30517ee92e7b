// Building the corpus indexes, and the small helpers of matches.
#include "match/corpus.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <tbb/parallel_invoke.h>

#include "match/corpus_index.h"

namespace velmora {

namespace {

void build_kgram_index(const std::vector<Unit>& units, CorpusIndex& ix) {
  size_t total = 0;
  for (const Unit& u : units) total += u.kgrams.size();
  // Normalised tokens make few distinct 4-grams (tens of thousands in a
  // million lines), so the table starts small and doubles at half full:
  // sized by the total it would be a hundred times larger and every lookup,
  // here and in each search, a cache miss.
  auto resize = [&](size_t cap) {
    ix.slots.assign(cap, 0);
    ix.mask = cap - 1;
    for (uint32_t k = 0; k < ix.keys.size(); ++k) ix.slots[ix.slot_of(ix.keys[k])] = k + 1;
  };
  resize(size_t{1} << 12);
  std::vector<uint32_t> counts;
  for (const Unit& u : units)
    for (uint64_t h : u.kgrams) {
      size_t s = ix.slot_of(h);
      if (ix.slots[s] == 0) {
        ix.keys.push_back(h);
        counts.push_back(0);
        ix.slots[s] = static_cast<uint32_t>(ix.keys.size());
        if (2 * ix.keys.size() > ix.slots.size()) {
          resize(2 * ix.slots.size());
          s = ix.slot_of(h);
        }
      }
      ++counts[ix.slots[s] - 1];
    }
  ix.offsets.assign(ix.keys.size() + 1, 0);
  for (size_t k = 0; k < counts.size(); ++k) ix.offsets[k + 1] = ix.offsets[k] + counts[k];
  // Each posting list in order of unit size (then position), so a search can
  // read only the units whose size leaves the pair a chance: the lists are
  // filled walking the units in that order.
  std::vector<uint32_t> by_size(units.size());
  for (uint32_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](uint32_t a, uint32_t b) { return ix.kgram_count[a] < ix.kgram_count[b]; });
  ix.postings.resize(total);
  std::vector<uint32_t> fill(ix.offsets.begin(), ix.offsets.end() - 1);
  for (uint32_t i : by_size)
    for (uint64_t h : units[i].kgrams) ix.postings[fill[ix.slots[ix.slot_of(h)] - 1]++] = i;

  std::vector<uint32_t> by_count(ix.keys.size());
  for (uint32_t k = 0; k < by_count.size(); ++k) by_count[k] = k;
  size_t common = std::min(CorpusIndex::kCommon, by_count.size());
  std::partial_sort(by_count.begin(), by_count.begin() + static_cast<long>(common), by_count.end(),
                    [&](uint32_t a, uint32_t b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
  ix.common_bit.assign(ix.keys.size(), -1);
  ix.common_masks.assign(units.size() * CorpusIndex::kCommonWords, 0);
  ix.common_count.assign(units.size(), 0);
  for (size_t bit = 0; bit < common; ++bit) {
    uint32_t k = by_count[bit];
    ix.common_bit[k] = static_cast<int16_t>(bit);
    for (uint32_t pos : ix.postings_of_key(k + 1)) {
      ix.common_masks[pos * CorpusIndex::kCommonWords + bit / 64] |= uint64_t{1} << (bit % 64);
      ++ix.common_count[pos];
    }
  }
}

void build_name_indexes(const std::vector<Unit>& units, CorpusIndex& ix) {
  std::unordered_map<std::string, size_t> group_of;
  ix.word_offsets.assign(1, 0);
  for (uint32_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    ix.word_count.push_back(static_cast<uint32_t>(u.name_words.size()));
    ix.embedding_len.push_back(u.embedding ? static_cast<int64_t>(u.embedding->size()) : -1);
    ix.callee_count.push_back(static_cast<uint32_t>(u.callees.size()));
    ix.lines.push_back(u.lines);
    ix.flags.push_back(static_cast<uint8_t>((short_or_value(u) ? CorpusIndex::kShortOrValue : 0) |
                                            (u.is_test ? CorpusIndex::kTest : 0)));
    ix.max_word_count = std::max(ix.max_word_count, ix.word_count.back());
    for (const std::string& w : u.name_words) {
      const uint32_t id = ix.word_id.emplace(w, static_cast<uint32_t>(ix.word_id.size())).first->second;
      if (id == ix.by_word.size()) ix.by_word.emplace_back();
      ix.by_word[id].push_back(i);
      ix.word_ids.push_back(id);
    }
    std::sort(ix.word_ids.begin() + ix.word_offsets.back(), ix.word_ids.end());
    ix.word_offsets.push_back(static_cast<uint32_t>(ix.word_ids.size()));
    for (const std::string& c : u.callees) ix.by_callee[c].push_back(i);
    if (!u.embedding) continue;
    auto [it, fresh] = group_of.emplace(u.name, ix.name_groups.size());
    if (fresh) ix.name_groups.push_back({u.embedding, {}});
    ix.name_groups[it->second].second.push_back(i);
  }
  auto order_by = [](std::vector<uint32_t>& list, const std::vector<uint32_t>& key) {
    std::stable_sort(list.begin(), list.end(), [&](uint32_t a, uint32_t b) { return key[a] < key[b]; });
  };
  for (const auto& [word, id] : ix.word_id) order_by(ix.by_word_sized[word] = ix.by_word[id], ix.kgram_count);
  for (auto& [callee, list] : ix.by_callee) order_by(list, ix.kgram_count);
  // Word postings by word count (then position): the name path reads ranges.
  for (std::vector<uint32_t>& list : ix.by_word) order_by(list, ix.word_count);
}

// What the search reads of a unit besides its place: twins agree on all of it.
bool same_features(const Unit& a, const Unit& b) {
  auto same_vector = [](const Embedding& x, const Embedding& y) { return x == y || (x && y && *x == *y); };
  return a.lang == b.lang && a.lines == b.lines && a.token_count == b.token_count && a.kind == b.kind &&
         a.is_test == b.is_test && a.boilerplate == b.boilerplate && a.name == b.name && a.kgrams == b.kgrams &&
         a.loose_kgrams == b.loose_kgrams && a.stmt_hashes == b.stmt_hashes && a.shape_hashes == b.shape_hashes &&
         a.shape_seq == b.shape_seq && a.kinds == b.kinds && a.literals == b.literals && a.api == b.api &&
         a.callees == b.callees && a.name_words == b.name_words && same_vector(a.embedding, b.embedding);
}

// A hash of the features same_features compares that are cheap to read; the
// 4-gram hashes already summarise the token stream.
uint64_t twin_hash(const Unit& u) {
  uint64_t h = std::hash<std::string>{}(u.name) ^ (uint64_t{u.lines} << 32 | u.token_count);
  for (uint64_t k : u.kgrams) h = CorpusIndex::mix(h ^ k) + 0x9e3779b97f4a7c15ULL;
  return h;
}

void build_twins(const std::vector<Unit>& units, CorpusIndex& ix) {
  std::unordered_map<uint64_t, std::vector<uint32_t>> classes_of;  // hash → class ids
  std::vector<uint32_t> first;                                      // class → first member
  std::vector<uint32_t> size;
  ix.twin.resize(units.size());
  for (uint32_t pos = 0; pos < units.size(); ++pos) {
    std::vector<uint32_t>& same_hash = classes_of[twin_hash(units[pos])];
    uint32_t t = UINT32_MAX;
    for (uint32_t c : same_hash)
      if (same_features(units[first[c]], units[pos])) t = c;
    if (t == UINT32_MAX) {
      t = static_cast<uint32_t>(first.size());
      first.push_back(pos);
      size.push_back(0);
      same_hash.push_back(t);
    }
    ix.twin[pos] = t;
    ++size[t];
  }
  ix.twin_offsets.assign(first.size() + 1, 0);
  for (size_t t = 0; t < first.size(); ++t) ix.twin_offsets[t + 1] = ix.twin_offsets[t] + size[t];
  ix.twin_members.resize(units.size());
  std::vector<uint32_t> fill(ix.twin_offsets.begin(), ix.twin_offsets.end() - 1);
  for (uint32_t pos = 0; pos < units.size(); ++pos) ix.twin_members[fill[ix.twin[pos]]++] = pos;
}

}  // namespace

UnitRef unit_ref(const Unit& u) { return {u.file, u.name, u.kind, u.start_line, u.end_line}; }

std::string unit_key(std::string_view file, uint32_t start_line) {
  std::string key(file);
  key += ':';
  key += std::to_string(start_line);
  return key;
}

void drop_repeated_pairs(std::vector<Match>& matches) {
  // Each match's unordered key pair; a stable sort by key puts the first
  // match of every pair at the head of its run.
  std::vector<std::pair<std::string, std::string>> keys;
  keys.reserve(matches.size());
  for (const Match& m : matches) {
    std::string a = unit_key(m.query), b = unit_key(m.candidate);
    if (b < a) std::swap(a, b);
    keys.emplace_back(std::move(a), std::move(b));
  }
  std::vector<uint32_t> order(matches.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return keys[x] < keys[y]; });
  std::vector<uint8_t> keep(matches.size(), 0);
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || keys[order[i - 1]] != keys[order[i]]) keep[order[i]] = 1;
  size_t out = 0;
  for (size_t i = 0; i < matches.size(); ++i)
    if (keep[i]) {
      if (out != i) matches[out] = std::move(matches[i]);
      ++out;
    }
  matches.resize(out);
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
  for (const Unit& u : c.units) ix->kgram_count.push_back(static_cast<uint32_t>(u.kgrams.size()));
  for (uint32_t n : ix->kgram_count) ix->max_kgram_count = std::max(ix->max_kgram_count, n);
  // The three builders fill disjoint parts of the index and only read the sizes.
  tbb::parallel_invoke([&] { build_kgram_index(c.units, *ix); }, [&] { build_name_indexes(c.units, *ix); },
                       [&] { build_twins(c.units, *ix); });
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

}  // namespace velmora
