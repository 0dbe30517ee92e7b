// The corpus: an indexed list of units and the candidate search over it.
//
// Indexes (built once by make_corpus, read-only afterwards, shared by all
// worker threads):
//   by_kgram     4-gram hash → ascending positions of the units holding it;
//                one flat posting array with an offset per distinct hash and
//                an open-addressing table from hash to its slot, so a corpus
//                of millions of 4-grams costs three arrays, not a map of
//                vectors
//   by_word      name word (by number) → positions by word count, then position
//   by_callee    callee name → ascending positions (the 4-gram path decides
//                units related to the query by name or calls apart, see
//                kgram_candidates)
//   name_groups  one (vector, positions) per distinct name among units with
//                an embedding, in order of the name's first unit
// Candidates always come out in a fixed order (ascending position on the
// 4-gram path), so results never depend on hashing or scheduling.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match/scoring.h"
#include "base/progress.h"
#include "extract/unit.h"

namespace velmora {

struct MatchParams {
  Weights weights;
  double threshold = 0.6;
  uint64_t min_tokens = 8;
  uint64_t top_k = 3;
  double min_name = 0.3;
  uint32_t min_lines = 6;
  bool skip_tests = false;
  bool skip_boilerplate = true;
  ProgressCount* progress = nullptr;  // counts searched query units, when someone watches
};

struct UnitRef {
  std::string file;
  std::string name;
  UnitKind kind = UnitKind::Function;
  uint32_t start_line = 0;
  uint32_t end_line = 0;
};
UnitRef unit_ref(const Unit& u);

struct Match {
  UnitRef query;
  UnitRef candidate;
  Scores scores;
};

// "file:start_line", by which pair de-duplication and grouping know a unit
// (the last colon separates the two, so no two places share a key).
std::string unit_key(std::string_view file, uint32_t start_line);
inline std::string unit_key(const UnitRef& r) { return unit_key(r.file, r.start_line); }

// Drops every match whose unordered pair of unit keys was already kept
// earlier (A→B then B→A keeps the first); survivors keep their order.
void drop_repeated_pairs(std::vector<Match>& matches);

// Whether `u` takes part in a search at all (size and flag filters).
bool searchable(const Unit& u, const MatchParams& params);

struct CorpusIndex;  // defined in corpus_index.h

struct Corpus {
  std::vector<Unit> units;
  std::shared_ptr<const CorpusIndex> index;
};

Corpus make_corpus(std::vector<Unit> units);

// The candidate positions of `query`, before filtering: on the name path
// (min_name > 0) in order of the query's words, then of the name groups; on
// the 4-gram path ascending, every unit sharing at least min_shared 4-grams.
std::vector<uint32_t> candidates(const Corpus& corpus, const Unit& query, const MatchParams& params);

// The 4-gram path's minimum number of shared 4-grams for a query with
// `kgram_count` 4-grams (at least 1).
uint32_t min_shared_kgrams(size_t kgram_count, const MatchParams& params);

// The accepted candidates of `query`, best first, at most params.top_k:
// (position in corpus.units, scores).
std::vector<std::pair<uint32_t, Scores>> best_for(const Corpus& corpus, const Unit& query,
                                                  const MatchParams& params);

// Matches of every query, query by query in order, on the calling thread.
std::vector<Match> find_matches(const std::vector<Unit>& queries, const Corpus& corpus,
                                const MatchParams& params);

// The same, spread over the worker pool one query per task; the result is in
// query order whatever the scheduling.
std::vector<Match> find_matches_parallel(const std::vector<Unit>& queries, const Corpus& corpus,
                                         const MatchParams& params);

// find_matches_parallel(corpus.units, corpus, params), with the search done
// once per set of exact twins (units equal in all but their place), so a
// code base full of copies costs little more than one without.
std::vector<Match> find_self_matches(const Corpus& corpus, const MatchParams& params);

}  // namespace velmora
