// Pair scoring: eleven similarity signals of two units and their weighted sum.
#pragma once
#include "engine/unit.h"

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

enum class Profile { Copies, Reimpl };

// The weights of a profile with the given embedding floor.
Weights profile_weights(Profile p, double embed_floor);
// The weights of `score`: the reimpl column with embed_floor 0.5.
Weights default_weights();

Scores score_with(const Unit& a, const Unit& b, const Weights& w);
Scores score(const Unit& a, const Unit& b);

}  // namespace velmora
