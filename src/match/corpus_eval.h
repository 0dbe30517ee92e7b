// Scoring one candidate pair of a search, with early rejection.
//
// The pair's signals are computed cheapest first. Before and after each one,
// the combined score is bounded from above by the same weighted sum with every
// unknown signal at its largest possible value (a size ratio, or 1; 0 for a
// negative weight). Correctly rounded products and sums are monotone, so the
// bound computed in doubles is never below the score the full computation
// would produce, and a pair is dropped only when the full computation would
// drop it too. Signals without weight are computed for accepted pairs only.
#pragma once
#include "match/corpus.h"

namespace velmora {

// Scores (q, c) into `out` and tells whether the pair passes the acceptance
// rules of a search with `params`. `out` is complete only when it returns
// true. The caller has already applied the size, flag, language and overlap
// filters. `common_kgrams` is the number of 4-grams the two share when the
// candidate search has counted it, or -1.
bool evaluate_pair(const Unit& q, const Unit& c, const MatchParams& params, int64_t common_kgrams,
                   Scores& out);

}  // namespace velmora
