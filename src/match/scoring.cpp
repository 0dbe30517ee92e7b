/*
 * Computes the similarity signals of two units and folds them into one weighted score. Set signals
 * (k-grams, literals, API, callees, name words) all go through one merge walk over sorted vectors,
 * common_count, and reach Jaccard through jaccard_from_count; the multiset, sequence and cosine
 * signals come from similarity.h. score_with fills every signal and then calls combine, so the
 * combined value always matches the weights passed in. Profiles map to names and weight sets, and
 * a name outside kProfiles gives no profile.
 */
#include "match/scoring.h"

#include <algorithm>
#include <cmath>

#include "match/similarity.h"

namespace velmora {
namespace {

// Elements of two sorted sets found in both, counted by walking them in step.
template <class T>
size_t common_count(const std::vector<T>& a, const std::vector<T>& b) {
  // Both inputs must be sorted ascending under operator< and hold no duplicates: the smaller head
  // advances, and equal heads count once and advance both, so {1,3,5} and {3,4,5} give 2.
  size_t common = 0, i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] < b[j]) ++i;
    else if (b[j] < a[i]) ++j;
    else ++common, ++i, ++j;
  }
  return common;
}

template <class T>
double jaccard_of(const std::vector<T>& a, const std::vector<T>& b) {
  return jaccard_from_count(a.size(), b.size(), common_count(a, b));
}

}  // namespace

// Dividing by the smaller size scores a subset as 1.0: {1,2} against {1,2,3,4} gives 2/2 = 1.0,
// where Jaccard gives 2/4 = 0.5.
double containment(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  size_t m = std::min(a.size(), b.size());
  if (m == 0) return 0.0;
  return static_cast<double>(common_count(a, b)) / static_cast<double>(m);
}

namespace {
// Each profile appears once, so profile_named finds at most one match.
constexpr Profile kProfiles[] = {Profile::Copies, Profile::Reimpl, Profile::Balanced};
}

const char* profile_name(Profile p) {
  switch (p) {
    case Profile::Copies: return "copies";
    case Profile::Reimpl: return "reimpl";
    case Profile::Balanced: return "balanced";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

std::optional<Profile> profile_named(std::string_view text) {
  for (Profile p : kProfiles)
    if (text == profile_name(p)) return p;
  return std::nullopt;
}

// Weights left unset stay 0, so the signals a profile leaves out add nothing in combine.
Weights profile_weights(Profile p, double embed_floor) {
  Weights w;
  if (p == Profile::Copies) {
    w.structural = 0.09;
    w.literals = 0.18;
    w.api = 0.09;
    w.name = 0.36;
    w.stmt_exact = 0.27;
  } else if (p == Profile::Reimpl) {
    w.structural = 0.6;
    w.name = 0.2;
    w.callees = 0.2;
  } else {
    // Structure first, and what a renamed copy keeps: the order of its
    // statement shapes and the functions it calls; names and literals only
    // break ties. Structure keeps half of the weight so that the 4-gram
    // bound of the search still prunes.
    w.structural = 0.5;
    w.literals = 0.05;
    w.api = 0.05;
    w.name = 0.1;
    w.callees = 0.15;
    w.stmt_lcs = 0.15;
  }
  w.embed_floor = embed_floor;
  return w;
}

Weights default_weights() { return profile_weights(Profile::Reimpl, 0.5); }

double combine(const Weights& w, const Scores& s) {
  double sum = w.structural * s.structural;
  sum += w.loose * s.loose;
  sum += w.kinds * s.kinds;
  sum += w.literals * s.literals;
  sum += w.api * s.api;
  sum += w.name * s.name;
  sum += w.callees * s.callees;
  sum += w.stmt_exact * s.stmt_exact;
  sum += w.stmt_shape * s.stmt_shape;
  sum += w.stmt_lcs * s.stmt_lcs;
  sum += w.bias;
  return sum;
}

double jaccard(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) { return jaccard_of(a, b); }
double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return jaccard_of(a, b);
}

// The loop runs over a's length and indexes b with it, so b must be at least as long;
// name_similarity checks that the sizes are equal before calling.
double embedding_dot(const std::vector<float>& a, const std::vector<float>& b) {
  double dot = 0;
  for (size_t i = 0; i < a.size(); ++i) dot += static_cast<double>(a[i]) * static_cast<double>(b[i]);
  return dot;
}

double name_similarity(const Unit& a, const Unit& b, double embed_floor) {
  double lex = jaccard_of(a.name_words, b.name_words);
  if (!a.embedding || !b.embedding || a.embedding->size() != b.embedding->size()) return lex;
  double dot = embedding_dot(*a.embedding, *b.embedding);
  // The floor maps to 0 and a dot of 1 maps to 1: with floor 0.5, a dot of 0.8 gives (0.8 - 0.5) /
  // 0.5 = 0.6. With a floor of 1, a dot of exactly 1 gives 0/0 = NaN and falls back to the word
  // score.
  double sem = (dot - embed_floor) / (1 - embed_floor);
  if (std::isnan(sem)) return lex;
  sem = std::clamp(sem, 0.0, 1.0);
  // The embedding can only raise the name signal, never lower it below the word Jaccard.
  return std::max(lex, sem);
}

Scores score_with(const Unit& a, const Unit& b, const Weights& w) {
  Scores s;
  s.structural = jaccard_of(a.kgrams, b.kgrams);
  s.loose = jaccard_of(a.loose_kgrams, b.loose_kgrams);
  // containment is filled for the caller, but combine gives it no weight.
  s.containment = containment(a.kgrams, b.kgrams);
  s.kinds = cosine(a.kinds, b.kinds);
  s.literals = jaccard_of(a.literals, b.literals);
  s.api = jaccard_of(a.api, b.api);
  s.name = name_similarity(a, b, w.embed_floor);
  s.callees = jaccard_of(a.callees, b.callees);
  s.stmt_exact = multiset_dice(a.stmt_hashes, b.stmt_hashes);
  s.stmt_shape = multiset_dice(a.shape_hashes, b.shape_hashes);
  s.stmt_lcs = lcs_ratio(a.shape_seq, b.shape_seq);
  s.combined = combine(w, s);
  return s;
}

Scores score(const Unit& a, const Unit& b) { return score_with(a, b, default_weights()); }

}  // namespace velmora
