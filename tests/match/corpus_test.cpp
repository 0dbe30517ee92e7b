/*
 * Tests how the corpus search picks candidates and accepts pairs: the shared 4-gram need, the name
 * and embedding route, language families, same-file overlap, the extra gates for short, value and
 * test units, top-k cutting and pair deduplication. Hand-built units built with make_unit and
 * range_set pin single rules. Seeded random tables then compare best_for, find_matches and
 * find_self_matches against plain_best_for, a slow reference that applies the same rules to every
 * unit. Those comparisons check positions, order and the raw bytes of each Scores.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "match/corpus.h"
#include "match/corpus_index.h"
#include "unit_builder.h"

using namespace velmora;
using velmora::test::make_unit;
using velmora::test::range_set;

namespace {

// A min_name above zero sends the search down the name and embedding route, and zero sends it down
// the shared 4-gram route, as plain_best_for shows.
MatchParams params_for(Profile p, double threshold, double min_name) {
  MatchParams mp;
  mp.weights = profile_weights(p, 0.5);
  mp.threshold = threshold;
  mp.min_name = min_name;
  return mp;
}

std::vector<uint32_t> positions(const std::vector<std::pair<uint32_t, Scores>>& r) {
  std::vector<uint32_t> out;
  for (auto& [pos, s] : r) out.push_back(pos);
  return out;
}

TEST(Corpus, NeedOfOneThirdUnderReimpl) {
  MatchParams p = params_for(Profile::Reimpl, 0.6, 0);
  // Under Reimpl at threshold 0.6, 30 query 4-grams need 30 / 3 = 10 shared ones.
  EXPECT_EQ(min_shared_kgrams(30, p), 10u);
  Unit q = make_unit("q.py", 1);
  q.kgrams = range_set(0, 30);
  Unit nine = make_unit("a.py", 1), ten = make_unit("b.py", 1);
  nine.kgrams = range_set(21, 60);  // shares 9
  ten.kgrams = range_set(20, 60);   // shares 10
  Corpus c = make_corpus({nine, ten});
  // Only position 1 ("ten") reaches the need of 10, and "nine" falls one short.
  EXPECT_EQ(candidates(c, q, p), std::vector<uint32_t>{1});
}

TEST(Corpus, LowThresholdNeedsOneShared4Gram) {
  MatchParams p = params_for(Profile::Reimpl, 0.4, 0);
  // At threshold 0.4 the need drops to one shared 4-gram, even for a query with no 4-grams at all.
  EXPECT_EQ(min_shared_kgrams(30, p), 1u);
  EXPECT_EQ(min_shared_kgrams(0, p), 1u);
  Unit q = make_unit("q.py", 1);
  q.kgrams = range_set(0, 30);
  Unit one = make_unit("a.py", 1), none = make_unit("b.py", 1);
  one.kgrams = range_set(29, 60);
  none.kgrams = range_set(30, 60);
  // "none" (30..59) shares nothing with 0..29, and each "one" shares 29. Listing "one" twice shows
  // that equal units are each returned.
  Corpus c = make_corpus({none, one, one});
  EXPECT_EQ(candidates(c, q, p), (std::vector<uint32_t>{1, 2}));
  Unit empty = make_unit("e.py", 1);
  // An empty query still gets no candidates, because the non-empty check comes before the need.
  EXPECT_TRUE(candidates(c, empty, p).empty());
  EXPECT_TRUE(candidates(make_corpus({}), q, p).empty());
}

TEST(Corpus, NamePathFollowsWordsThenEmbeddings) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  Unit q = make_unit("q.py", 1, "read_file");
  q.name_words = {"file", "read"};
  q.embedding = std::make_shared<const std::vector<float>>(std::vector<float>{1, 0});
  Unit reader = make_unit("a.py", 1, "reader"), file = make_unit("b.py", 1, "file_path");
  reader.name_words = {"read"};
  file.name_words = {"file", "path"};
  Unit near = make_unit("c.py", 1, "load"), far = make_unit("d.py", 1, "zzz");
  near.embedding = std::make_shared<const std::vector<float>>(std::vector<float>{0.7f, 0.7f});
  far.embedding = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, 0.8f});
  Corpus c = make_corpus({reader, far, near, file});
  // Name words are tried in the query's order: "file" finds position 3, then "read" finds position
  // 0. After them come embedding hits, where near's dot product of 0.7 clears the floor and far's
  // 0.5 does not.
  EXPECT_EQ(candidates(c, q, p), (std::vector<uint32_t>{3, 0, 2}));
}

// An identical copy of `u` elsewhere.
Unit copy_at(const Unit& u, const std::string& file, uint32_t start) {
  // All features are kept, so the copy scores like the original. Only the place moves, and
  // end_line keeps the same line count.
  Unit c = u;
  c.file = file;
  c.start_line = start;
  c.end_line = start + u.lines - 1;
  return c;
}

Unit named_function(const std::string& file) {
  Unit u = make_unit(file, 10, "render_table");
  u.name_words = {"render", "table"};
  u.kgrams = range_set(0, 40);
  u.literals = {"1"};
  u.api = {"join"};
  u.stmt_hashes = {{1, 1}};
  return u;
}

TEST(Corpus, FiltersLanguageFamiliesAndOverlap) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  Unit q = named_function("q.py");
  Unit ts = copy_at(q, "a.ts", 10), py = copy_at(q, "b.py", 10);
  ts.lang = Lang::TypeScript;
  Unit same_file_overlap = copy_at(q, "q.py", 29), same_file_apart = copy_at(q, "q.py", 30);
  Corpus c = make_corpus({ts, same_file_overlap, py, same_file_apart, q});
  // Position 0 is TypeScript against a Python query, 1 overlaps the query in q.py, and 4 is the
  // query itself, so only 2 and 3 remain.
  EXPECT_EQ(positions(best_for(c, q, p)), (std::vector<uint32_t>{2, 3}));

  Unit tq = copy_at(q, "x.ts", 1), tsx = copy_at(q, "y.tsx", 1);
  tq.lang = Lang::TypeScript;
  tsx.lang = Lang::Tsx;
  Corpus c2 = make_corpus({tsx, py});
  // TypeScript and Tsx are one family, so the .tsx unit is found for a .ts query and the Python
  // one is not.
  EXPECT_EQ(positions(best_for(c2, tq, p)), std::vector<uint32_t>{0});
}

// Two 3-line functions with the same name and a chosen 4-gram Jaccard.
std::pair<Unit, Unit> short_pair(double structural_percent) {
  Unit a = named_function("a.py"), b = named_function("b.py");
  for (Unit* u : {&a, &b}) u->lines = 3, u->end_line = u->start_line + 2;
  // union 100, common = the percentage
  size_t common = static_cast<size_t>(structural_percent);
  // Example for 96: common is 96 and own is 2. Unit a gets 0..97, and b gets 0..95 plus
  // 1000..1001. They share 96 of a union of 100. An odd percentage would lose a 4-gram to
  // truncation.
  size_t own = (100 - common) / 2;
  a.kgrams = range_set(0, common + own);
  b.kgrams = range_set(0, common);
  // b's own 4-grams start at 1000, above anything in a, so they never count as shared.
  for (uint64_t h : range_set(1000, 1000 + own)) b.kgrams.push_back(h);
  return {a, b};
}

TEST(Corpus, ShortPairsNeedNearIdentity) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  auto [a96, b96] = short_pair(96);
  auto r = best_for(make_corpus({b96}), a96, p);
  ASSERT_EQ(r.size(), 1u);
  // 96 shared out of a union of 100 gives exactly 0.96.
  EXPECT_EQ(r[0].second.structural, 0.96);
  auto [a94, b94] = short_pair(94);
  // At 3 lines the pair is not ordinary, so it must pass as near-identical with structural at
  // least 0.95, and 0.94 misses.
  EXPECT_TRUE(best_for(make_corpus({b94}), a94, p).empty());
  // The same 0.94 pair is ordinary at full length and is accepted.
  for (Unit* u : {&a94, &b94}) u->lines = 20, u->end_line = u->start_line + 19;
  EXPECT_EQ(best_for(make_corpus({b94}), a94, p).size(), 1u);
}

TEST(Corpus, ValueAndTestUnitsNeedNearIdentity) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  // Value units and test units both need structural at least 0.95 even at 20 lines, so 0.96 passes
  // and 0.94 fails either way.
  for (bool as_value : {true, false}) {
    auto [a96, b96] = short_pair(96);
    auto [a94, b94] = short_pair(94);
    for (Unit* u : {&a96, &b96, &a94, &b94}) {
      u->lines = 20;
      u->end_line = u->start_line + 19;
      if (as_value) u->kind = UnitKind::Value;
      else u->is_test = true;
    }
    EXPECT_EQ(best_for(make_corpus({b96}), a96, p).size(), 1u) << as_value;
    EXPECT_TRUE(best_for(make_corpus({b94}), a94, p).empty()) << as_value;
  }
}

TEST(Corpus, TopKKeepsTheBestAndCandidateOrderAmongEquals) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  Unit q = named_function("q.py");
  Unit weaker = copy_at(q, "w.py", 1);
  // A different literal lowers only this copy's score below the four exact copies.
  weaker.literals = {"2"};
  std::vector<Unit> units = {weaker};
  for (int i = 0; i < 4; ++i) units.push_back(copy_at(q, std::to_string(i) + ".py", 1));
  Corpus c = make_corpus(units);
  // The four equal copies keep their corpus order, and the default top_k keeps three of them.
  EXPECT_EQ(positions(best_for(c, q, p)), (std::vector<uint32_t>{1, 2, 3}));
  p.top_k = 10;
  // With room for all five, the weaker copy at position 0 comes last because of its score, not its
  // position.
  EXPECT_EQ(positions(best_for(c, q, p)), (std::vector<uint32_t>{1, 2, 3, 4, 0}));
}

TEST(Corpus, FindMatchesSkipsUnsearchableQueriesAndKeepsQueryOrder) {
  MatchParams p = params_for(Profile::Copies, 0.6, 0.3);
  Unit a = named_function("a.py"), b = copy_at(a, "b.py", 10), tiny = copy_at(a, "c.py", 10);
  // With 3 tokens, tiny is skipped as a query and is not accepted as a candidate, so only a→b and
  // b→a remain.
  tiny.token_count = 3;
  std::vector<Unit> units = {a, tiny, b};
  Corpus c = make_corpus(units);
  std::vector<Match> m = find_matches(units, c, p);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].query.file, "a.py");
  EXPECT_EQ(m[0].candidate.file, "b.py");
  EXPECT_EQ(m[1].query.file, "b.py");
  std::vector<Match> par = find_matches_parallel(units, c, p);
  ASSERT_EQ(par.size(), m.size());
  // The parallel search must give the same candidates, in query order.
  for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(unit_key(par[i].candidate), unit_key(m[i].candidate));
}

TEST(Corpus, RepeatedPairsKeepTheFirstOrientation) {
  auto match = [](const char* q, uint32_t ql, const char* c, uint32_t cl) {
    Match m;
    m.query.file = q;
    m.query.start_line = ql;
    m.candidate.file = c;
    m.candidate.start_line = cl;
    return m;
  };
  std::vector<Match> ms = {match("a.py", 1, "b.py", 5), match("b.py", 5, "a.py", 1),
                           match("a.py", 1, "b.py", 50), match("a.py", 1, "b.py", 5)};
  // The reverse b:5→a:1 and the exact repeat are dropped. a:1→b:50 is a different pair and stays.
  drop_repeated_pairs(ms);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_EQ(unit_key(ms[0].query), "a.py:1");
  EXPECT_EQ(unit_key(ms[1].candidate), "b.py:50");
}

// ---- the search against a plain reference --------------------------------

// The rules written out the slow way: every unit tried, every pair scored in
// full with score_with, then accepted or not.
std::vector<std::pair<uint32_t, Scores>> plain_best_for(const std::vector<Unit>& units, const Unit& q,
                                                        const MatchParams& p) {
  std::vector<uint32_t> cands;
  // Name route: units sharing a name word, then units whose name's embedding is close enough.
  if (p.min_name > 0) {
    std::vector<bool> seen(units.size());
    auto add = [&](uint32_t i) {
      // The seen flags keep each unit once, placed where it was first reached.
      if (!seen[i]) seen[i] = true, cands.push_back(i);
    };
    for (const std::string& w : q.name_words)
      for (uint32_t i = 0; i < units.size(); ++i)
        if (std::count(units[i].name_words.begin(), units[i].name_words.end(), w)) add(i);
    // Each name's embedding is taken from its first unit, so units sharing a name stand or fall
    // together.
    std::vector<std::string> names;  // by first unit with an embedding
    for (const Unit& u : units)
      if (u.embedding && std::find(names.begin(), names.end(), u.name) == names.end()) names.push_back(u.name);
    for (const std::string& n : names) {
      Embedding first;
      for (const Unit& u : units)
        if (u.embedding && u.name == n && !first) first = u.embedding;
      // Embeddings of another length (the 3-d vector in random_unit) are never compared.
      if (!q.embedding || first->size() != q.embedding->size()) continue;
      if (embedding_dot(*q.embedding, *first) >= p.weights.embed_floor + 0.1)
        for (uint32_t i = 0; i < units.size(); ++i)
          if (units[i].embedding && units[i].name == n) add(i);
    }
  } else {
    // 4-gram route: count shared hashes by binary search, which needs each unit's kgrams sorted
    // and unique.
    uint32_t m = min_shared_kgrams(q.kgrams.size(), p);
    for (uint32_t i = 0; i < units.size(); ++i) {
      size_t shared = 0;
      for (uint64_t h : q.kgrams)
        shared += std::binary_search(units[i].kgrams.begin(), units[i].kgrams.end(), h);
      // An empty query is never a candidate source, even though its need is 1.
      if (!q.kgrams.empty() && shared >= m) cands.push_back(i);
    }
  }
  std::vector<std::pair<uint32_t, Scores>> out;
  for (uint32_t i : cands) {
    const Unit& c = units[i];
    if (c.token_count < p.min_tokens || (p.skip_boilerplate && c.boilerplate) || (p.skip_tests && c.is_test))
      continue;
    // Python and non-Python units are never paired.
    if ((c.lang == Lang::Python) != (q.lang == Lang::Python)) continue;
    // The same file with inclusive, overlapping line spans is skipped, and that includes the query
    // itself.
    if (c.file == q.file && c.start_line <= q.end_line && q.start_line <= c.end_line) continue;
    Scores s = score_with(q, c, p.weights);
    // A pair is ordinary only when both sides have at least min_lines lines and 20 tokens and
    // neither is a value. Any other pair must be near-identical.
    bool ordinary = std::min(q.lines, c.lines) >= p.min_lines && q.token_count >= 20 && c.token_count >= 20 &&
                    q.kind != UnitKind::Value && c.kind != UnitKind::Value;
    bool near = s.name >= 0.8 && s.structural >= 0.95;
    bool tests_ok = !(q.is_test || c.is_test) || s.structural >= 0.95;
    if (s.combined >= p.threshold && s.name >= p.min_name && (ordinary || near) && tests_ok)
      out.push_back({i, s});
  }
  // Sorts by combined score from high to low through total_order_key. The sort is stable, so equal
  // scores keep candidate order.
  std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) {
    return total_order_key(x.second.combined) > total_order_key(y.second.combined);
  });
  if (out.size() > p.top_k) out.resize(p.top_k);
  return out;
}

template <class T>
std::vector<T> random_subset(std::mt19937_64& rng, const std::vector<T>& pool, size_t max) {
  std::vector<T> out;
  size_t n = rng() % (max + 1);
  for (size_t i = 0; i < n; ++i) out.push_back(pool[rng() % pool.size()]);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// `wide` draws 4-grams from a pool larger than the search's table of common
// 4-grams, so both ways of counting shared 4-grams take part.
Unit random_unit(std::mt19937_64& rng, const std::vector<Unit>& earlier, bool wide) {
  static const std::vector<uint64_t> wide_ids = range_set(0, 3000);
  static const std::vector<std::string> words = {"get", "set", "user", "name", "load", "file", "parse"};
  static const std::vector<std::string> strs = {"a", "b", "c", "d", "e"};
  static const std::vector<uint64_t> ids = range_set(0, 24);
  // The 3-element vector gives embeddings of a mismatched length.
  static const std::vector<std::vector<float>> vecs = {{1, 0}, {0.8f, 0.6f}, {0.6f, 0.8f}, {0, 1}, {1, 0, 0}};
  Unit u;
  if (!earlier.empty() && rng() % 3 == 0) {
    // A near copy: the same features with one 4-gram changed or not.
    u = earlier[rng() % earlier.size()];
    // The replacement 100..104 lies outside the 0..23 ids. Re-sorting is needed because the new
    // last value may be out of order or duplicate another.
    if (rng() % 2 && !u.kgrams.empty()) u.kgrams.back() = 100 + rng() % 5;
    std::sort(u.kgrams.begin(), u.kgrams.end());
    u.kgrams.erase(std::unique(u.kgrams.begin(), u.kgrams.end()), u.kgrams.end());
  } else {
    u.kgrams = random_subset(rng, ids, 40);
    if (wide)
      for (uint64_t h : random_subset(rng, wide_ids, 60)) u.kgrams.push_back(h + 100);
    std::sort(u.kgrams.begin(), u.kgrams.end());
    u.kgrams.erase(std::unique(u.kgrams.begin(), u.kgrams.end()), u.kgrams.end());
    u.loose_kgrams = random_subset(rng, ids, 10);
    for (uint64_t h : random_subset(rng, ids, 6)) u.stmt_hashes.push_back({h, 1 + static_cast<uint32_t>(rng() % 3)});
    for (uint64_t h : random_subset(rng, ids, 4)) u.shape_hashes.push_back({h, 1 + static_cast<uint32_t>(rng() % 3)});
    for (uint64_t h : random_subset(rng, range_set(0, 4), 3)) u.kinds.push_back({static_cast<KindId>(h), 1 + static_cast<uint32_t>(rng() % 4)});
    for (size_t i = rng() % 8; i > 0; --i) u.shape_seq.push_back(rng() % 4);
    u.literals = random_subset(rng, strs, 4);
    u.api = random_subset(rng, strs, 3);
    u.callees = random_subset(rng, strs, 3);
    u.name_words = random_subset(rng, words, 3);
    u.name = "n";
    for (auto& w : u.name_words) u.name.append(1, '_').append(w);
    if (rng() % 3 == 0) u.embedding = std::make_shared<const std::vector<float>>(vecs[rng() % vecs.size()]);
  }
  static const char* files[] = {"a.py", "b.py", "c.ts", "d.tsx"};
  u.file = files[rng() % 4];
  // Language follows the extension, so near copies may also move into another family.
  u.lang = u.file == "a.py" || u.file == "b.py" ? Lang::Python : u.file == "c.ts" ? Lang::TypeScript : Lang::Tsx;
  u.start_line = 1 + static_cast<uint32_t>(rng() % 60);
  u.lines = 1 + static_cast<uint32_t>(rng() % 12);
  u.end_line = u.start_line + u.lines - 1;
  // Token counts of 0..39 fall on both sides of the 20-token ordinary size and of min_tokens.
  u.token_count = static_cast<uint32_t>(rng() % 40);
  u.kind = rng() % 6 == 0 ? UnitKind::Value : UnitKind::Function;
  u.is_test = rng() % 8 == 0;
  u.boilerplate = rng() % 10 == 0;
  return u;
}

MatchParams random_params(std::mt19937_64& rng) {
  auto unit_real = [&] { return static_cast<double>(rng() % 1001) / 1000.0; };
  MatchParams p;
  switch (rng() % 3) {
    case 0: p.weights = profile_weights(Profile::Copies, unit_real()); break;
    case 1: p.weights = profile_weights(Profile::Reimpl, unit_real()); break;
    default:
      // Custom weights are zero one time in three and otherwise range from -0.3 to 0.7, so
      // negative weights are tried too.
      for (double* w : {&p.weights.structural, &p.weights.loose, &p.weights.kinds, &p.weights.literals,
                        &p.weights.api, &p.weights.name, &p.weights.callees, &p.weights.stmt_exact,
                        &p.weights.stmt_shape, &p.weights.stmt_lcs})
        *w = rng() % 3 == 0 ? 0.0 : unit_real() - 0.3;
      p.weights.bias = unit_real() * 0.2 - 0.1;
      p.weights.embed_floor = unit_real();
  }
  // A NaN threshold, one time in twenty, fails every comparison, so nothing is accepted. Otherwise
  // the threshold ranges from -0.1 to 1.1.
  p.threshold = rng() % 20 == 0 ? std::nan("") : unit_real() * 1.2 - 0.1;
  static const double names[] = {0, 0, 0.3, -0.1, 0.5, 0.8};
  // Zero appears twice, so the 4-gram route comes up more often. -0.1 also uses that route but
  // still applies a name gate.
  p.min_name = names[rng() % 6];
  p.min_lines = static_cast<uint32_t>(rng() % 8);
  p.min_tokens = rng() % 10;
  p.top_k = 1 + rng() % 4;
  p.skip_tests = rng() % 2;
  p.skip_boilerplate = rng() % 2;
  return p;
}

TEST(Corpus, SearchAgreesWithThePlainRulesBitForBit) {
  // A fixed seed keeps every table reproducible.
  std::mt19937_64 rng(20261216);
  size_t accepted = 0;
  for (int table = 0; table < 300; ++table) {
    std::vector<Unit> units;
    size_t n = 1 + rng() % 30;
    bool wide = table % 2 == 1;
    while (units.size() < n) units.push_back(random_unit(rng, units, wide));
    Corpus corpus = make_corpus(units);
    for (int round = 0; round < 4; ++round) {
      MatchParams p = random_params(rng);
      for (const Unit& q : units) {
        auto fast = best_for(corpus, q, p);
        auto plain = plain_best_for(units, q, p);
        ASSERT_EQ(positions(fast), positions(plain)) << table;
        for (size_t i = 0; i < fast.size(); ++i)
          ASSERT_EQ(std::memcmp(&fast[i].second, &plain[i].second, sizeof(Scores)), 0) << table;
        accepted += fast.size();
      }
    }
  }
  // Guards against tables that only ever reject.
  EXPECT_GT(accepted, 1000u);  // the tables exercise acceptance, not just rejection
}

// Copies of units at other places (other files, or other lines of the same
// file, some overlapping their original) make twin classes; searching once
// per class must give what searching unit by unit gives.
TEST(Corpus, SelfSearchOverTwinsEqualsTheSearchOfEachUnit) {
  std::mt19937_64 rng(4242);
  size_t twins = 0, found = 0;
  for (int table = 0; table < 150; ++table) {
    std::vector<Unit> units;
    size_t n = 1 + rng() % 20;
    while (units.size() < n) units.push_back(random_unit(rng, units, table % 2 == 1));
    for (size_t k = rng() % 12; k > 0; --k) {
      Unit copy = units[rng() % units.size()];
      static const char* files[] = {"a.py", "b.py", "c.ts", "d.tsx", "e.py"};
      std::string file = files[rng() % 5];
      // A copy changes file only within its family ('y' marks .py). Otherwise it stays in its
      // file, and the shift of 0..14 lines may overlap the original.
      if ((file.back() == 'y') == (copy.lang == Lang::Python)) copy.file = file;
      uint32_t shift = static_cast<uint32_t>(rng() % 15);
      copy.start_line += shift, copy.end_line += shift;
      units.push_back(copy);
      ++twins;
    }
    Corpus corpus = make_corpus(units);
    for (int round = 0; round < 3; ++round) {
      MatchParams p = random_params(rng);
      // Searching each corpus unit must match the one-search-per-twin-class result in order, keys
      // and score bytes.
      std::vector<Match> each = find_matches(corpus.units, corpus, p);
      std::vector<Match> once = find_self_matches(corpus, p);
      ASSERT_EQ(each.size(), once.size()) << table;
      for (size_t i = 0; i < each.size(); ++i) {
        ASSERT_EQ(unit_key(each[i].query), unit_key(once[i].query)) << table;
        ASSERT_EQ(unit_key(each[i].candidate), unit_key(once[i].candidate)) << table;
        ASSERT_EQ(std::memcmp(&each[i].scores, &once[i].scores, sizeof(Scores)), 0) << table;
      }
      found += each.size();
    }
  }
  EXPECT_GT(twins, 500u);
  EXPECT_GT(found, 1000u);
}

TEST(Corpus, KgramCandidatesAgreeWithCountingEveryShared4Gram) {
  std::mt19937_64 rng(99);
  for (int table = 0; table < 200; ++table) {
    std::vector<Unit> units;
    // Every tenth corpus holds thousands of distinct 4-grams, so the
    // index's hash table grows several times while it is built.
    const bool many = table % 10 == 0;
    size_t n = many ? 200 + rng() % 100 : 1 + rng() % 60;
    // Skewed 4-gram popularity: a few very common hashes, many rare ones.
    for (size_t i = 0; i < n; ++i) {
      Unit u = make_unit(std::to_string(i) + ".py", 1);
      for (size_t k = rng() % (many ? 300 : 50); k > 0; --k)
        u.kgrams.push_back(rng() % 2 ? rng() % 5 : rng() % (many ? 1000000 : 3000));
      std::sort(u.kgrams.begin(), u.kgrams.end());
      u.kgrams.erase(std::unique(u.kgrams.begin(), u.kgrams.end()), u.kgrams.end());
      units.push_back(u);
    }
    Corpus corpus = make_corpus(units);
    // More than 5000 keys shows the growth path was taken.
    if (many) ASSERT_GT(corpus.index->keys.size(), 5000u) << table;
    // Thresholds range from 0.4 to 1.39, so the need goes from one shared 4-gram upward.
    MatchParams p = params_for(Profile::Reimpl, static_cast<double>(rng() % 100) / 100.0 + 0.4, 0);
    for (const Unit& q : units) {
      uint32_t m = min_shared_kgrams(q.kgrams.size(), p);
      std::vector<uint32_t> want;
      for (uint32_t i = 0; i < units.size(); ++i) {
        size_t shared = 0;
        for (uint64_t h : q.kgrams)
          shared += std::binary_search(units[i].kgrams.begin(), units[i].kgrams.end(), h);
        if (!q.kgrams.empty() && shared >= m) want.push_back(i);
      }
      ASSERT_EQ(candidates(corpus, q, p), want) << table;
    }
  }
}

}  // namespace
