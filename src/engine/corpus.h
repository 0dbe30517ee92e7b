// The corpus: an indexed list of units and the candidate search over it.
//
// Indexes (built once by make_corpus, read-only afterwards, shared by all
// worker threads):
//   by_kgram     4-gram hash → ascending positions of the units holding it
//   by_word      name word → ascending positions
//   name_groups  one (vector, positions) per distinct name among units with
//                an embedding
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/scoring.h"
#include "engine/unit.h"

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
};

struct UnitRef {
  std::string file;
  std::string name;
  std::string kind;
  uint32_t start_line = 0;
  uint32_t end_line = 0;
};
UnitRef unit_ref(const Unit& u);

struct Match {
  UnitRef query;
  UnitRef candidate;
  Scores scores;
};

struct CorpusIndex;  // defined in corpus.cpp

struct Corpus {
  std::vector<Unit> units;
  std::shared_ptr<const CorpusIndex> index;
};

Corpus make_corpus(std::vector<Unit> units);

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

}  // namespace velmora
