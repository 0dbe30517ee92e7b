// `scan`: every unit of one or more folders matched against all of them, the
// pairs filtered and sorted, printed as pairs or as duplicate groups.
#include "cli/scan.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/match_params.h"
#include "report/grouping.h"
#include "report/json_forms.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {
namespace {

bool higher_score(double a, double b) { return total_order_key(a) > total_order_key(b); }

std::string unit_span(const UnitRef& r) {
  return quoted_path(r.file) + ":" + std::to_string(r.start_line) + "-" + std::to_string(r.end_line);
}

std::string pairs_text(const ScanArgs& args, size_t scanned, const std::vector<Match>& matches) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(matches.size()) +
                    " similar pairs (>= " + shortest(args.threshold) + ")\n";
  for (const Match& m : matches)
    out += fixed(m.scores.combined, 2) + "  " + unit_span(m.query) + " " + m.query.name + "  ~  " +
           unit_span(m.candidate) + " " + m.candidate.name + "\n";
  return out;
}

std::string groups_text(const ScanArgs& args, size_t scanned, size_t pairs, const std::vector<DuplicateGroup>& groups) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(groups.size()) +
                    " duplicate groups (" + std::to_string(pairs) + " pairs, score >= " +
                    shortest(args.threshold) + ")\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const DuplicateGroup& g = groups[i];
    out += "\ngroup " + std::to_string(i + 1) + " \u2014 " + std::to_string(g.units.size()) +
           " units, best score " + fixed(g.score, 2) + "\n";
    for (const UnitRef& r : g.units) out += "  " + unit_span(r) + "  " + std::string(unit_kind_name(r.kind)) + " " + r.name + "\n";
  }
  return out;
}

template <class T>
std::string json_list(const std::vector<T>& items) {
  ojson arr = ojson::array();
  for (const T& x : items) arr.push_back(to_json(x));
  return pretty_json(arr) + "\n";
}

}  // namespace

std::string render_scan(const ScanArgs& args, size_t units_scanned, const std::vector<Match>& matches) {
  if (args.pairs_out) return args.json ? json_list(matches) : pairs_text(args, units_scanned, matches);
  std::vector<DuplicateGroup> groups = duplicate_groups(matches);
  return args.json ? json_list(groups) : groups_text(args, units_scanned, matches.size(), groups);
}

Outcome run_scan(const ScanArgs& args) {
  std::vector<Unit> units;
  const bool several = args.paths.size() > 1;
  for (const std::string& folder : args.paths)
    for (Unit& u : load_units_with(folder, args.exclude, args.langs)) {
      if (several) u.file = folder + "/" + u.file;
      units.push_back(std::move(u));
    }
  if (auto err = apply_embed_args(args.embed, units)) return Outcome::fail(*err);

  Corpus corpus = make_corpus(std::move(units));
  const MatchParams params = match_params(args, profile_weights(args.profile, args.embed.embed_floor), 3);
  // The corpus units are the queries too: the line-overlap rule keeps a
  // unit from matching itself.
  std::vector<Match> matches = find_self_matches(corpus, params);

  if (args.cross_file)
    std::erase_if(matches, [](const Match& m) { return m.query.file == m.candidate.file; });
  drop_repeated_pairs(matches);
  std::stable_sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
    return higher_score(x.scores.combined, y.scores.combined);
  });

  std::cout << render_scan(args, corpus.units.size(), matches);
  if (args.fail_on_found && !matches.empty()) return Outcome::exit_with(1);
  return Outcome::ok();
}

}  // namespace velmora
