// Pair scoring: eleven similarity signals of two units and their weighted sum.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "extract/unit.h"

namespace velmora {

struct Scores {
  double structural = 0;   // Jaccard of the 4-gram sets
  double loose = 0;        // Jaccard of the 2-gram sets
  double containment = 0;  // shared 4-grams over the smaller set (no weight)
  double kinds = 0;        // cosine of the node-kind counts
  double literals = 0;
  double api = 0;
  double name = 0;         // name-word Jaccard, raised by the embedding cosine
  double callees = 0;
  double stmt_exact = 0;
  double stmt_shape = 0;
  double stmt_lcs = 0;
  double combined = 0;
};

struct Weights {
  double structural = 0, loose = 0, kinds = 0, literals = 0, api = 0, name = 0, callees = 0,
         stmt_exact = 0, stmt_shape = 0, stmt_lcs = 0;
  double bias = 0;
  double embed_floor = 0.5;
};

// copies: same-name copy-paste; reimpl: structure-heavy re-implementations;
// balanced: copies found by structure whatever their names, with the search
// gates of `profile_gates`.
enum class Profile { Copies, Reimpl, Balanced };

// The profile named `text` ("copies", "reimpl", "balanced"), if any, and
// the name of a profile.
std::optional<Profile> profile_named(std::string_view text);
const char* profile_name(Profile p);

// The weights of a profile with the given embedding floor.
Weights profile_weights(Profile p, double embed_floor);

// The units the balanced profile compares at all: at least this many tokens.
inline constexpr uint64_t kBalancedMinTokens = 30;
// The weights of `score`: the reimpl column with embed_floor 0.5.
Weights default_weights();

Scores score_with(const Unit& a, const Unit& b, const Weights& w);
Scores score(const Unit& a, const Unit& b);

// The weighted sum of the ten weighted signals of `s` plus the bias, added
// left to right in the record's order. Every search bound and every printed
// score goes through this one expression, so equal inputs give equal bits.
double combine(const Weights& w, const Scores& s);

// Jaccard of two sorted sets without duplicates; 0.0 when both are empty.
double jaccard(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);
double jaccard(const std::vector<std::string>& a, const std::vector<std::string>& b);
// The same from the set sizes and the number of common elements.
inline double jaccard_from_count(size_t a, size_t b, size_t common) {
  size_t uni = a + b - common;
  return uni == 0 ? 0.0 : static_cast<double>(common) / static_cast<double>(uni);
}

// Common elements over the size of the smaller set; 0.0 when one is empty.
double containment(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

// Σ a[i]·b[i] with each element widened to double, summed in index order.
double embedding_dot(const std::vector<float>& a, const std::vector<float>& b);
// The name signal: word Jaccard, raised by the embedding cosine above the floor.
double name_similarity(const Unit& a, const Unit& b, double embed_floor);

// A key whose integer order is the total order of doubles (-NaN < -inf <
// ... < -0.0 < +0.0 < ... < +inf < +NaN), for stable sorts of scores.
inline int64_t total_order_key(double v) {
  int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits >> 63) >> 1);
}

}  // namespace velmora
