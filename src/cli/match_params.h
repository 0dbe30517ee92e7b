// The search settings of a matching command, from its parsed options. Every
// matching command's options carry a threshold, a minimum name similarity and
// a minimum line count; those that carry a minimum token count or the
// skip-tests flag pass them on, the others keep the search defaults (8
// tokens, tests searched). Boilerplate is always skipped.
//
// The balanced profile brings its own gates: no name agreement is needed
// (its weights carry the name), and units under kBalancedMinTokens tokens
// are left out; the line rule stays, so a pair of short units still needs
// alike names and near-identical structure.
#pragma once
#include <algorithm>
#include <cstdint>

#include "match/corpus.h"
#include "match/scoring.h"

namespace velmora {

template <class Options>
MatchParams match_params(const Options& options, const Weights& weights, uint64_t top_k) {
  MatchParams p;
  p.weights = weights;
  p.threshold = options.threshold;
  p.min_name = options.min_name;
  p.min_lines = options.min_lines;
  if constexpr (requires { options.min_tokens; }) p.min_tokens = options.min_tokens;
  if constexpr (requires { options.skip_tests; }) p.skip_tests = options.skip_tests;
  p.top_k = top_k;
  p.skip_boilerplate = true;
  if constexpr (requires { options.profile; }) {
    if (options.profile == Profile::Balanced) {
      p.min_name = 0;
      p.min_tokens = std::max(p.min_tokens, kBalancedMinTokens);
    }
  }
  return p;
}

}  // namespace velmora
