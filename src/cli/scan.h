// The scan command's pair handling: duplicate grouping and the four renderings
// (pairs or groups, as text or JSON) of its result.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "match/corpus.h"
#include "report/baseline.h"

namespace velmora {

// Joins pairs that share a unit key into groups (union-find over the keys in
// order of first appearance). Each group's score is its best pair score;
// groups come highest score first, equal scores in order of first appearance.
std::vector<Group> group_pairs(const std::vector<Match>& matches);

// The whole standard output of `scan` for the filtered, sorted matches.
// `hidden` is the number of pairs a baseline left out (none without one);
// the SARIF form needs the run's identities.
std::string render_scan(const ScanArgs& args, size_t units_scanned, const std::vector<Match>& matches,
                        std::optional<size_t> hidden = std::nullopt, const IdentityIndex* ids = nullptr);

}  // namespace velmora
