/*
 * Builds SARIF 2.1.0 logs as JSON text from the scan's duplicate groups, the diff's matches and,
 * optionally, fragment groups or pairs. Each public entry point collects one result per finding
 * through group_results, match_results or add_fragment_result. Each of those formats a message and
 * passes it to result_json, which attaches the rule, the locations and a partial fingerprint.
 * log_text then wraps the results in a single run whose tool driver lists the rules. A Rule value
 * is used both as the index into kRules and as the result's ruleIndex, so the enum, the kRules
 * table and the driver's rules array must stay in the same order.
 */
#include "report/sarif.h"

#include <fmt/format.h>

#include "base/numfmt.h"
#include "base/version.h"
#include "report/json_forms.h"

namespace velmora {
namespace {

// The order here is the order of kRules and of the driver's rules array, because result_json
// writes the enum value as ruleIndex.
enum class Rule { DuplicateCode, DuplicateOfExisting, DuplicateFragment };

struct RuleText {
  const char* id;
  const char* name;
  const char* short_text;
  const char* full_text;
  const char* help;
};

// Entries are indexed by Rule, so adding or moving one means changing the enum and log_text to
// match.
constexpr RuleText kRules[] = {
    {"duplicate-code", "DuplicateCode", "Duplicated code.",
     "Two or more functions, methods or classes of the code base are copies or near-copies of each other.",
     "Copies drift apart: a fix made in one is easily missed in the others. Merge the copies into one "
     "shared function, or, if they must stay apart, accept the group with a baseline "
     "(velmora scan --write-baseline) or mark a unit with a `velmora: ignore` comment."},
    {"duplicate-of-existing-code", "DuplicateOfExistingCode", "New code duplicates existing code.",
     "A function, method or class added or changed by this change closely resembles code that already "
     "exists in the repository.",
     "Reuse the existing code instead of adding a copy of it. If the copy is intended, accept it with a "
     "baseline (velmora scan --write-baseline) or mark the unit with a `velmora: ignore` comment."},
    {"duplicate-fragment", "DuplicateFragment", "Duplicated block of code.",
     "A region of at least the minimum number of lines (inside functions, type declarations or callbacks) "
     "is copied elsewhere, with at most identifiers and literals changed.",
     "Copied blocks drift apart: a fix made in one is easily missed in the others. Move the block into a "
     "shared function or type, or mark the code with a `velmora: ignore` comment if the copy is intended."},
};

// A relative URI reference: unreserved bytes and '/' as they are, every
// other byte percent-encoded.
std::string uri_of(const std::string& file) {
  std::string out;
  for (unsigned char c : file) {
    // Only these ASCII bytes pass through unchanged; for example "a b.c" becomes "a%20b.c", and
    // each byte of a multi-byte character is encoded separately, in uppercase hex.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The URI is relative and no uriBaseId is set, so viewers resolve it against the repository root
// they assume.
ojson physical(const UnitRef& r) {
  ojson region;
  region["startLine"] = r.start_line;
  region["endLine"] = r.end_line;
  ojson loc;
  loc["artifactLocation"]["uri"] = uri_of(r.file);
  loc["region"] = std::move(region);
  ojson out;
  out["physicalLocation"] = std::move(loc);
  return out;
}

// A fragment's region as a unit-like place, so both share the location forms.
UnitRef region_ref(const Region& r, const std::vector<FileTokens>& streams) {
  // The empty name makes described() choose its "lines file:start-end" form, so the kind given
  // here is never printed.
  return UnitRef{streams[r.file].file, "", UnitKind::Function, r.start_line, r.end_line};
}

std::string described(const UnitRef& r) {
  // For example, "lines src/a.py:3-9"; a named unit prints its kind, its name in backticks and the
  // same place in parentheses.
  if (r.name.empty()) return fmt::format("lines {}:{}-{}", r.file, r.start_line, r.end_line);
  return fmt::format("{} `{}` ({}:{}-{})", unit_kind_name(r.kind), r.name, r.file, r.start_line, r.end_line);
}

// The id is what a "[text](n)" link in a result message points to, so the numbering must match the
// link numbers written by the callers.
ojson related(const UnitRef& r, int id) {
  ojson out;
  out["id"] = id;
  ojson loc = physical(r);
  // physical() returns a wrapper object, and only its inner physicalLocation belongs in a related
  // location.
  out["physicalLocation"] = std::move(loc["physicalLocation"]);
  out["message"]["text"] = "Copy: " + described(r) + ".";
  return out;
}

ojson rule_json(const RuleText& r) {
  ojson j;
  j["id"] = r.id;
  j["name"] = r.name;
  j["shortDescription"]["text"] = r.short_text;
  j["fullDescription"]["text"] = r.full_text;
  j["help"]["text"] = r.help;
  j["defaultConfiguration"]["level"] = "warning";
  j["properties"]["tags"] = ojson::array({"maintainability", "duplicate-code"});
  return j;
}

ojson result_json(Rule rule, const std::string& text, const UnitRef& at, const std::vector<UnitRef>& others,
                  uint64_t fingerprint) {
  // This lookup relies on the enum values being 0, 1 and 2 in kRules order.
  const RuleText& r = kRules[static_cast<int>(rule)];
  ojson j;
  j["ruleId"] = r.id;
  j["ruleIndex"] = static_cast<int>(rule);
  j["level"] = "warning";
  j["message"]["text"] = text;
  j["locations"] = ojson::array({physical(at)});
  ojson rel = ojson::array();
  // Ids start at 1, so the i-th copy named in the message as "(i + 1)" links to this entry.
  for (size_t i = 0; i < others.size(); ++i) rel.push_back(related(others[i], static_cast<int>(i) + 1));
  j["relatedLocations"] = std::move(rel);
  // Each rule gets its own fingerprint key, so a group alert and a pair alert over the same units
  // do not match each other.
  const char* key = rule == Rule::DuplicateCode       ? "duplicateGroup/v1"
                    : rule == Rule::DuplicateFragment ? "duplicateFragment/v1"
                                                      : "duplicatePair/v1";
  j["partialFingerprints"][key] = identity_hex(fingerprint);
  return j;
}

// The log; the fragment rule is listed only when fragments were looked for,
// so logs without them stay as they were.
std::string log_text(ojson results, bool fragment_rule = false) {
  ojson driver;
  driver["name"] = "velmora";
  driver["version"] = kVersionNumber;
  driver["semanticVersion"] = kVersionNumber;
  // The two unit rules are always listed, and fragment results are only added by the entry points
  // that pass true.
  driver["rules"] = ojson::array({rule_json(kRules[0]), rule_json(kRules[1])});
  if (fragment_rule) driver["rules"].push_back(rule_json(kRules[2]));
  ojson run;
  run["tool"]["driver"] = std::move(driver);
  run["results"] = std::move(results);
  ojson doc;
  doc["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  doc["version"] = "2.1.0";
  doc["runs"] = ojson::array({std::move(run)});
  return pretty_json(doc) + "\n";
}

// The copies named in a message; the related locations list them all.
constexpr size_t kNamedCopies = 3;

ojson group_results(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index) {
  ojson results = ojson::array();
  for (const DuplicateGroup& g : groups) {
    // A group with no units has no first member to serve as the location, so it is skipped instead
    // of read out of range.
    if (g.units.empty()) continue;
    const UnitRef& first = g.units.front();
    std::vector<UnitRef> others(g.units.begin() + 1, g.units.end());
    std::vector<uint64_t> ids;
    // The first member is included, so the fingerprint covers the whole group and changes when a
    // member joins or leaves.
    for (const UnitRef& u : g.units) ids.push_back(identity_of(index, u).located);
    // With four units, others has 3 entries, so the message reads "3 copies" and names all three.
    // With five units, three are named and " and 1 more" follows.
    std::string text = fmt::format("{} has {} {} elsewhere (best score {}): ", described(first), others.size(),
                                   others.size() == 1 ? "copy" : "copies", fixed(g.score, 2));
    for (size_t i = 0; i < others.size() && i < kNamedCopies; ++i)
      text += (i ? ", " : "") + fmt::format("[{}]({})", described(others[i]), i + 1);
    if (others.size() > kNamedCopies) text += fmt::format(" and {} more", others.size() - kNamedCopies);
    text += ".";
    results.push_back(result_json(Rule::DuplicateCode, text, first, others, set_identity(std::move(ids))));
  }
  return results;
}

ojson match_results(const std::vector<Match>& matches, const IdentityIndex& index) {
  ojson results = ojson::array();
  for (const Match& m : matches) {
    std::string text = fmt::format("New or changed {} resembles existing [{}](1) (score {}).", described(m.query),
                                   described(m.candidate), fixed(m.scores.combined, 2));
    // The fingerprint covers both sides, so the same new code matched to a different existing unit
    // becomes a separate alert.
    uint64_t fp = set_identity({identity_of(index, m.query).located, identity_of(index, m.candidate).located});
    // The candidate is the single related location, with id 1, which is what the "(1)" link in the
    // text refers to.
    results.push_back(result_json(Rule::DuplicateOfExisting, text, m.query, {m.candidate}, fp));
  }
  return results;
}

// The first region becomes the location and the rest become related locations, so regions must not
// be empty.
void add_fragment_result(ojson& results, const std::vector<Region>& regions, uint32_t lines,
                         const std::vector<FileTokens>& streams) {
  std::vector<UnitRef> refs;
  std::vector<uint64_t> ids;
  for (const Region& r : regions) {
    refs.push_back(region_ref(r, streams));
    // The fingerprint comes from each region's file and tokens rather than its lines, so an alert
    // stays the same when the code moves.
    ids.push_back(region_identity(r, streams));
  }
  std::vector<UnitRef> others(refs.begin() + 1, refs.end());
  std::string text = fmt::format("{} ({} lines) is copied in {} other {}: ", described(refs.front()), lines,
                                 others.size(), others.size() == 1 ? "place" : "places");
  for (size_t i = 0; i < others.size() && i < kNamedCopies; ++i)
    text += (i ? ", " : "") + fmt::format("[{}]({})", described(others[i]), i + 1);
  if (others.size() > kNamedCopies) text += fmt::format(" and {} more", others.size() - kNamedCopies);
  text += ".";
  results.push_back(result_json(Rule::DuplicateFragment, text, refs.front(), others, set_identity(std::move(ids))));
}

}  // namespace

std::string sarif_for_groups(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index) {
  // Without fragments, the log lists only the two unit rules.
  return log_text(group_results(groups, index));
}

std::string sarif_for_matches(const std::vector<Match>& matches, const IdentityIndex& index) {
  return log_text(match_results(matches, index));
}

std::string sarif_for_groups(const std::vector<DuplicateGroup>& groups, const IdentityIndex& index,
                             const std::vector<FragmentGroup>& fragments, const std::vector<FileTokens>& streams) {
  ojson results = group_results(groups, index);
  // Fragment results follow all group results in the same run.
  for (const FragmentGroup& g : fragments) add_fragment_result(results, g.regions, g.lines, streams);
  return log_text(std::move(results), true);
}

std::string sarif_for_matches(const std::vector<Match>& matches, const IdentityIndex& index,
                              const std::vector<FragmentPair>& fragments, const std::vector<FileTokens>& streams) {
  ojson results = match_results(matches, index);
  // The pair's first region, the new code, becomes the location, and its line count is the one
  // reported.
  for (const FragmentPair& p : fragments) add_fragment_result(results, {p.a, p.b}, p.a.lines, streams);
  return log_text(std::move(results), true);
}

}  // namespace velmora
