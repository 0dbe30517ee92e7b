#include "match/corpus_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "match/pair_rules.h"
#include "match/similarity.h"

namespace velmora {
namespace {

// The ten weighted signals in the order of the weighted sum.
enum Signal { Structural, Loose, Kinds, Literals, Api, Name, Callees, StmtExact, StmtShape, StmtLcs };
constexpr double Scores::*kScore[] = {&Scores::structural, &Scores::loose,      &Scores::kinds,
                                      &Scores::literals,   &Scores::api,        &Scores::name,
                                      &Scores::callees,    &Scores::stmt_exact, &Scores::stmt_shape,
                                      &Scores::stmt_lcs};
constexpr double Weights::*kWeight[] = {&Weights::structural, &Weights::loose,      &Weights::kinds,
                                        &Weights::literals,   &Weights::api,        &Weights::name,
                                        &Weights::callees,    &Weights::stmt_exact, &Weights::stmt_shape,
                                        &Weights::stmt_lcs};

// Upper bound of a Jaccard from the set sizes: common ≤ the smaller size and
// union ≥ the larger, and rounding a quotient is monotone.
double size_ratio(size_t a, size_t b) {
  size_t hi = std::max(a, b);
  return hi == 0 ? 0.0 : static_cast<double>(std::min(a, b)) / static_cast<double>(hi);
}

double lcs_bound(size_t a, size_t b) {
  if (a == 0 || b == 0) return 0.0;
  return 2.0 * static_cast<double>(std::min(a, b)) / static_cast<double>(a + b);
}

double presence(bool a, bool b) { return a && b ? 1.0 : 0.0; }

bool embeddings_compare(const Unit& a, const Unit& b) {
  return a.embedding && b.embedding && a.embedding->size() == b.embedding->size();
}

double compute(Signal sig, const Unit& a, const Unit& b, const Weights& w) {
  switch (sig) {
    case Structural: return jaccard(a.kgrams, b.kgrams);
    case Loose: return jaccard(a.loose_kgrams, b.loose_kgrams);
    case Kinds: return cosine(a.kinds, b.kinds);
    case Literals: return jaccard(a.literals, b.literals);
    case Api: return jaccard(a.api, b.api);
    case Name: return name_similarity(a, b, w.embed_floor);
    case Callees: return jaccard(a.callees, b.callees);
    case StmtExact: return multiset_dice(a.stmt_hashes, b.stmt_hashes);
    case StmtShape: return multiset_dice(a.shape_hashes, b.shape_hashes);
    case StmtLcs: return lcs_ratio(a.shape_seq, b.shape_seq);
  }
  return 0.0;
}

// The signals after the name, cheapest first.
constexpr Signal kLaterOrder[] = {Literals, Api, Callees, Kinds, StmtExact, StmtShape, Loose, StmtLcs};

// The weighted signals after the name in the order they are computed: the
// heaviest weight first, so a pair that cannot pass is given up early, and
// the cheapest first among equal weights (structure last of those). The
// order changes nothing in the result: every step only tightens an upper
// bound. Kept per thread for the weights last seen.
const std::vector<Signal>& later_order(const Weights& w) {
  thread_local Weights seen{};
  thread_local std::vector<Signal> order;
  thread_local bool ready = false;
  if (ready && std::memcmp(&seen, &w, sizeof w) == 0) return order;
  order.clear();
  for (Signal sig : kLaterOrder)
    if (w.*kWeight[sig] != 0) order.push_back(sig);
  if (w.structural != 0) order.push_back(Structural);
  std::stable_sort(order.begin(), order.end(),
                   [&](Signal a, Signal b) { return std::fabs(w.*kWeight[a]) > std::fabs(w.*kWeight[b]); });
  seen = w;
  ready = true;
  return order;
}

}  // namespace

bool evaluate_pair(const Unit& q, const Unit& c, const MatchParams& p, int64_t common_kgrams,
                   Scores& out) {
  const Weights& w = p.weights;
  const PairGate gate = pair_gate(pair_side(q), pair_side(c), p.min_lines);

  // Gates that need near-identity can fail on the set sizes alone.
  const double structural_max = size_ratio(q.kgrams.size(), c.kgrams.size());
  const double name_max =
      embeddings_compare(q, c) ? 1.0 : size_ratio(q.name_words.size(), c.name_words.size());
  if (gate.near_identical && !(structural_max >= kNearIdentical)) return false;
  if (!(name_max >= p.min_name) || (gate.alike_names && !(name_max >= kAlikeName))) return false;

  // bound: the known signals, and the most favourable value of the others.
  Scores bound;
  bound.structural = structural_max;
  bound.loose = size_ratio(q.loose_kgrams.size(), c.loose_kgrams.size());
  bound.kinds = presence(!q.kinds.empty(), !c.kinds.empty());
  bound.literals = size_ratio(q.literals.size(), c.literals.size());
  bound.api = size_ratio(q.api.size(), c.api.size());
  bound.name = name_max;
  bound.callees = size_ratio(q.callees.size(), c.callees.size());
  bound.stmt_exact = presence(!q.stmt_hashes.empty(), !c.stmt_hashes.empty());
  bound.stmt_shape = presence(!q.shape_hashes.empty(), !c.shape_hashes.empty());
  bound.stmt_lcs = lcs_bound(q.shape_seq.size(), c.shape_seq.size());
  for (int i = 0; i < 10; ++i)
    if (w.*kWeight[i] < 0) bound.*kScore[i] = 0.0;  // every signal is at least 0
  auto reachable = [&] { return combine(w, bound) >= p.threshold; };
  if (!reachable()) return false;

  out.name = bound.name = compute(Name, q, c, w);
  if (!(out.name >= p.min_name) || (gate.alike_names && !(out.name >= kAlikeName)) || !reachable()) return false;
  // Structure first when it decides a gate or its shared count is known;
  // otherwise in its place by weight, since merging two 4-gram sets costs
  // more than the other signals.
  const bool structural_first = gate.near_identical || common_kgrams >= 0;
  if (structural_first) {
    out.structural = bound.structural = common_kgrams >= 0
                                            ? jaccard_from_count(q.kgrams.size(), c.kgrams.size(),
                                                                 static_cast<size_t>(common_kgrams))
                                            : compute(Structural, q, c, w);
    if ((gate.near_identical && !(out.structural >= kNearIdentical)) || !reachable()) return false;
  }
  for (Signal sig : later_order(w)) {
    if (sig == Structural && structural_first) continue;
    out.*kScore[sig] = bound.*kScore[sig] = compute(sig, q, c, w);
    if (!reachable()) return false;
  }

  // Accepted: fill in the signals that carry no weight.
  for (Signal sig : kLaterOrder)
    if (w.*kWeight[sig] == 0) out.*kScore[sig] = compute(sig, q, c, w);
  if (!structural_first && w.structural == 0) out.structural = compute(Structural, q, c, w);
  out.containment = containment(q.kgrams, c.kgrams);
  out.combined = combine(w, out);
  return true;
}

}  // namespace velmora
