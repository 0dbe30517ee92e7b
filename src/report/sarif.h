// SARIF 2.1.0 logs for code-scanning dashboards: one result per duplicate
// group of `scan` (its first member is the location, the others are related
// locations) or per match of `diff` (the new code is the location, the
// existing code it resembles the related one).
//
// Alerts must survive line moves, so each result's partial fingerprint is the
// set identity of its units' located identities (report/identity.h), never a
// line number: the same group found again after edits elsewhere carries the
// same fingerprint, and a group that gains a member is a new alert.
#pragma once
#include <string>
#include <vector>

#include "match/corpus.h"
#include "report/fragment_report.h"
#include "report/baseline.h"
#include "report/grouping.h"

namespace velmora {

std::string sarif_for_groups(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index);
std::string sarif_for_matches(const std::vector<Match>& matches, const IdentityIndex& index);

// The same with fragments (match/fragments.h): one more rule,
// "duplicate-fragment", and one result per fragment group (scan) or per
// fragment pair whose first region is the new code (diff), fingerprinted by
// the regions' files and normalised tokens.
std::string sarif_for_groups(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index,
                             const std::vector<FragmentGroup>& fragments, const std::vector<FileTokens>& streams);
std::string sarif_for_matches(const std::vector<Match>& matches, const IdentityIndex& index,
                              const std::vector<FragmentPair>& fragments, const std::vector<FileTokens>& streams);

}  // namespace velmora
