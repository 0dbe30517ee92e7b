// The review command: candidate groups of similar units, ranked by tier and
// score, rendered as a compact Markdown report for an agent (or a person) who
// verifies each group by reading the code.
//
// Pipeline: load → (embed names) → match every unit (top 4) → de-duplicate
// pairs → union-find groups → tier, likely-noise verdict, ordering score →
// sort, tier filter → render the shown page.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/corpus.h"
#include "match/scoring.h"
#include "report/baseline.h"
#include "extract/file_tokens.h"
#include "extract/unit.h"

namespace velmora::review {

// Unit tiers first; FRAGMENT (copied regions found by token windows, with
// --fragments) after them.
enum class Tier { Identical, Near, Similar, Fragment };

// How groups are ordered within a tier: by the closest pair's score, or by
// the lines a merge would remove (impact), so that one 40-line copy comes
// before a run of one-line look-alikes.
enum class Rank { Score, Impact };

// What the command line hands to the report.
struct Options {
  std::optional<std::string> tier;  // "identical", "near", anything else = similar
  double threshold = 0.45;
  double min_name = 0.3;
  uint64_t max_groups = 40;
  uint64_t offset = 0;
  uint64_t preview_lines = 8;
  Weights weights;
  Profile profile = Profile::Copies;  // for the gates of its search
  uint32_t min_lines = 6;
  bool skip_tests = false;
  bool brief = false;
  Rank rank = Rank::Score;
  const Baseline* baseline = nullptr;  // accepted pairs, left out of the report
  std::optional<size_t> hidden;        // pairs the baseline left out (set by `run`)
  ProgressCount* progress = nullptr;  // counts searched units
  bool fragments = false;             // add the FRAGMENT tier
  uint32_t min_fragment_lines = 10;
};

// Shown file name → path on disk, for the diff and preview blocks.
using FileMap = std::unordered_map<std::string, std::filesystem::path>;

// Two units (positions in the unit list) found similar; `first` is the query
// side of the match that found the pair first.
struct Pair {
  uint32_t first = 0;
  uint32_t second = 0;
  Scores scores;
};

// One candidate group: members sorted by file then start line, pairs by
// combined score (the first is the closest pair).
struct CandidateGroup {
  std::vector<uint32_t> members;
  std::vector<Pair> pairs;
};

// A copied region of the FRAGMENT tier: its place and an identity that
// survives line moves (file and normalised tokens).
struct RegionRef {
  std::string file;
  uint32_t start_line = 0, end_line = 0;
  uint64_t identity = 0;
};
struct FragmentSet {
  std::vector<RegionRef> regions;  // sorted by file, then start line
  uint32_t lines = 0;              // the longest region's
  uint32_t tokens = 0;             // the longest pair's
};

// A ranked group. `noise` is the likely-noise reason, empty when the group is
// not noise; `order_score` carries the −10 noise penalty.
struct Entry {
  Tier tier = Tier::Similar;
  double order_score = 0;
  std::string_view noise;
  CandidateGroup group;
  std::optional<FragmentSet> fragment;  // the FRAGMENT tier's entries only (no group)
};

// The lines a group duplicates: the members' lines beyond one copy of the
// longest member.
uint64_t duplicated_lines(const CandidateGroup& g, const std::vector<Unit>& units);

// Groups the matches over `units`, classifies and orders them, and keeps the
// tier asked for. Within a tier, Rank::Score orders by ordering score, then
// size; Rank::Impact puts likely noise last as well, then orders by
// duplicated lines, and breaks ties as Rank::Score does. Groups equal in
// every key keep the order of their first pair.
std::vector<Entry> rank_groups(const std::vector<Unit>& units, const std::vector<Match>& matches,
                               const std::optional<std::string>& tier, Rank rank = Rank::Score);

// The whole Markdown report for the ranked entries; reads the source files of
// the shown groups again and drops a block whose file cannot be read.
std::string render(const std::vector<Entry>& entries, const std::vector<Unit>& units,
                   const FileMap& files, const Options& options);

// The matched, ranked groups of loaded units (the units as the corpus holds
// them; entries index into them).
struct Ranked {
  std::vector<Unit> units;
  std::vector<Entry> entries;
};
// Sets options.hidden under a baseline. With options.fragments and the
// files' token streams, the fragments no unit pair explains follow the unit
// entries as the FRAGMENT tier (`--tier fragment` keeps only them).
Ranked rank(std::vector<Unit> units, Options& options, const std::vector<FileTokens>* streams = nullptr);

// The structured form of the same page: `root` (what member files are
// relative to), the totals, and the shown groups, each with its stable id
// first (the set identity of its members), every member with its file and
// absolute path, the closest pair's signals and hints, and the line diff
// with each side named by its member.
nlohmann::ordered_json render_json(const Ranked& ranked, const FileMap& files, const Options& options,
                                   const std::string& root);

// Matching, ranking and rendering of loaded units.
std::string run(std::vector<Unit> units, const FileMap& files, Options options);

}  // namespace velmora::review
