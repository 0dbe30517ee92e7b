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
#include "report/baseline.h"
#include "report/grouping.h"

namespace velmora {

std::string sarif_for_groups(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index);
std::string sarif_for_matches(const std::vector<Match>& matches, const IdentityIndex& index);

}  // namespace velmora
