// `scan`: every unit of one or more folders matched against all of them, the
// pairs filtered and sorted, printed as pairs or as duplicate groups.
#include "cli/scan.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>

#include "cli/cache_use.h"
#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/html_report.h"
#include "report/html_text.h"
#include "cli/progress_line.h"
#include "cli/tree_input.h"
#include "cli/match_params.h"
#include "report/grouping.h"
#include "report/json_forms.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "report/baseline.h"
#include "report/fragment_report.h"
#include "report/sarif.h"

namespace velmora {
namespace {

// Orders by total_order_key, higher first.
bool higher_score(double a, double b) { return total_order_key(a) > total_order_key(b); }

std::string unit_span(const UnitRef& r) {
  return quoted_path(r.file) + ":" + std::to_string(r.start_line) + "-" + std::to_string(r.end_line);
}

// "; 3 known pairs hidden by the baseline" when a baseline is in use.
std::string hidden_note(std::optional<size_t> hidden) {
  return hidden ? "; " + std::to_string(*hidden) + " known pairs hidden by the baseline" : "";
}

// One header, then per match "0.87  a.py:1-9 f  ~  b.py:3-11 g", in the given (already sorted)
// order.
std::string pairs_text(const ScanArgs& args, size_t scanned, const std::vector<Match>& matches,
                       std::optional<size_t> hidden) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(matches.size()) +
                    " similar pairs (>= " + shortest(args.threshold) + hidden_note(hidden) + ")\n";
  for (const Match& m : matches)
    out += fixed(m.scores.combined, 2) + "  " + unit_span(m.query) + " " + m.query.name + "  ~  " +
           unit_span(m.candidate) + " " + m.candidate.name + "\n";
  return out;
}

// Groups are numbered from 1 in the order duplicate_groups returns; each lists its units with kind
// and name.
std::string groups_text(const ScanArgs& args, size_t scanned, size_t pairs, const std::vector<DuplicateGroup>& groups,
                        std::optional<size_t> hidden) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(groups.size()) +
                    " duplicate groups (" + std::to_string(pairs) + " pairs, score >= " +
                    shortest(args.threshold) + hidden_note(hidden) + ")\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const DuplicateGroup& g = groups[i];
    out += "\ngroup " + std::to_string(i + 1) + " \u2014 " + std::to_string(g.units.size()) +
           " units, best score " + fixed(g.score, 2) + "\n";
    for (const UnitRef& r : g.units) out += "  " + unit_span(r) + "  " + std::string(unit_kind_name(r.kind)) + " " + r.name + "\n";
  }
  return out;
}

template <class T>
ojson json_array(const std::vector<T>& items) {
  ojson arr = ojson::array();
  for (const T& x : items) arr.push_back(to_json(x));
  return arr;
}

// Starts with a blank line because it is appended after the pairs text.
std::string fragment_pairs_text(const ScanArgs& args, const ScanFindings& found) {
  std::string out = "\n" + std::to_string(found.fragments.size()) + " fragment pairs (>= " +
                    std::to_string(args.fragments.min_lines) + " lines)\n";
  for (const FragmentPair& p : found.fragments)
    out += "fragment  " + region_place(p.a, found.streams) + "  ~  " + region_place(p.b, found.streams) + "  " +
           std::to_string(p.tokens) + " tokens\n";
  return out;
}

std::string fragment_groups_text(const ScanArgs& args, const ScanFindings& found,
                                 const std::vector<FragmentGroup>& groups) {
  std::string out = "\n" + std::to_string(groups.size()) + " fragment groups (" +
                    std::to_string(found.fragments.size()) + " pairs, >= " +
                    std::to_string(args.fragments.min_lines) + " lines)\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const FragmentGroup& g = groups[i];
    out += "\nfragment group " + std::to_string(i + 1) + " \u2014 " + std::to_string(g.regions.size()) +
           " regions, " + std::to_string(g.lines) + " lines, " + std::to_string(g.tokens) + " tokens\n";
    for (const Region& r : g.regions) out += "  " + region_place(r, found.streams) + "\n";
  }
  return out;
}

}  // namespace

// Precedence: pairs output (JSON or text) first, then SARIF only when identities are present, then
// JSON groups, else text groups. In both JSON forms fragment entries go into the same array after
// the matches or groups.
std::string render_scan(const ScanArgs& args, const ScanFindings& found) {
  const std::vector<Match>& matches = found.matches;
  const bool fragments = args.fragments.on;
  if (args.pairs_out) {
    if (args.json) {
      ojson arr = json_array(matches);
      for (const FragmentPair& p : found.fragments) arr.push_back(fragment_pair_json(p, found.streams));
      return pretty_json(arr) + "\n";
    }
    std::string out = pairs_text(args, found.units_scanned, matches, found.hidden);
    return fragments ? out + fragment_pairs_text(args, found) : out;
  }
  // Groups are built even for JSON and SARIF, since all three group forms use them.
  std::vector<DuplicateGroup> groups = duplicate_groups(matches);
  std::vector<FragmentGroup> fragment_sets = fragment_groups(found.fragments, found.streams);
  if (args.sarif && found.ids) {
    if (fragments) return sarif_for_groups(groups, *found.ids, fragment_sets, found.streams);
    return sarif_for_groups(groups, *found.ids);
  }
  if (args.json) {
    ojson arr = json_array(groups);
    for (const FragmentGroup& g : fragment_sets) arr.push_back(fragment_group_json(g, found.streams));
    return pretty_json(arr) + "\n";
  }
  std::string out = groups_text(args, found.units_scanned, matches.size(), groups, found.hidden);
  return fragments ? out + fragment_groups_text(args, found, fragment_sets) : out;
}

// Finds fragment pairs over the token streams, then drop_explained removes those the matches
// already cover.
std::vector<FragmentPair> unexplained_fragments(const FragmentArgs& args, const std::vector<FileTokens>& streams,
                                                const std::vector<Match>& matches) {
  FragmentParams params;
  params.min_lines = args.min_lines;
  std::vector<FragmentPair> found = find_fragments(streams, params);
  drop_explained(found, streams, matches, params);
  return found;
}

// Steps run in a fixed order: load every folder, apply embeddings, self-match, filter, find
// fragments, write the baseline, hide known pairs, sort. Any error stops the scan with no
// findings.
Result<ScanFindings> scan_findings(const ScanArgs& args, const UnitLoader& load, ProgressLine* line) {
  using R = Result<ScanFindings>;
  ProgressCount parsing, searching;
  std::vector<Unit> units;
  std::vector<SkippedFile> skipped;
  std::vector<FileTokens> streams;
  // With several folders each path gets its folder as prefix, so the same relative path in two
  // folders stays distinct.
  const bool several = args.paths.size() > 1;
  {
    ShownStage shown(line, "parsing files", &parsing);
    for (const std::string& folder : args.paths) {
      LoadedTree tree = load(folder, args.exclude, &parsing);
      // Test globs are applied before the prefix is added, so they match paths relative to each
      // folder.
      mark_test_paths(tree.units, args.test_paths);
      if (several)
        for (Unit& u : tree.units) u.file = folder + "/" + u.file;
      // One folder's units are taken whole: moving 100,000 records one by
      // one into a growing vector is a serial tenth of a second.
      if (units.empty()) units = std::move(tree.units);
      else units.insert(units.end(), std::make_move_iterator(tree.units.begin()),
                        std::make_move_iterator(tree.units.end()));
      for (FileTokens& f : tree.streams) {
        if (several) f.file = folder + "/" + f.file;
        streams.push_back(std::move(f));
      }
      append_skipped(skipped, std::move(tree.skipped), several ? folder : "");
    }
  }
  if (auto err = apply_embed_args(args.embed, units)) return R::fail(*err);

  Corpus corpus = make_corpus(std::move(units));
  MatchParams params = match_params(args, profile_weights(args.profile, args.embed.embed_floor), 3);
  params.progress = &searching;
  std::vector<Match> matches;
  {
    ShownStage shown(line, "searching units", &searching);
    // The corpus units are the queries too: the line-overlap rule keeps a
    // unit from matching itself.
    matches = find_self_matches(corpus, params);
  }
  std::string notes = skipped_note(skipped, args.tree.max_file_size, args.tree.verbose);

  // Same-file matches are removed before fragments are explained, so they no longer explain any
  // region.
  if (args.cross_file)
    std::erase_if(matches, [](const Match& m) { return m.query.file == m.candidate.file; });
  drop_repeated_pairs(matches);
  // Before the baseline hides pairs: an accepted pair still explains the
  // regions inside it.
  std::vector<FragmentPair> fragments;
  if (args.fragments.on) {
    fragments = unexplained_fragments(args.fragments, streams, matches);
    if (args.cross_file) std::erase_if(fragments, [](const FragmentPair& p) { return p.a.file == p.b.file; });
  }

  // Identities only when something remembers or fingerprints pairs.
  std::optional<IdentityIndex> ids;
  if (args.baseline || args.write_baseline || args.sarif) ids = index_identities(corpus.units);
  // The baseline is written from all filtered matches before known pairs are hidden, and before
  // sorting.
  if (args.write_baseline) {
    if (auto err = write_file_atomic(*args.write_baseline, baseline_text(baseline_of(matches, *ids))))
      return R::fail(Error{"writing baseline " + *args.write_baseline, err->causes});
  }
  std::optional<size_t> hidden;
  if (args.baseline) {
    auto known = read_baseline(*args.baseline);
    if (!known.is_ok()) return R::fail(known.error);
    // hidden holds how many pairs the baseline removed; it stays empty without a baseline.
    hidden = drop_known_pairs(matches, *known.value, *ids);
  }
  // Stable, so matches with equal scores keep their earlier order.
  std::stable_sort(matches.begin(), matches.end(), [](const Match& x, const Match& y) {
    return higher_score(x.scores.combined, y.scores.combined);
  });

  return R::ok(ScanFindings{corpus.units.size(), std::move(matches), hidden, std::move(ids), std::move(notes),
                            std::move(streams), std::move(fragments)});
}

// Input paths are checked before any loading; the HTML report is written before anything is
// printed, and a write failure ends the command.
Outcome run_scan(const ScanArgs& args) {
  if (auto err = check_input_paths(args.paths)) return Outcome::fail(*err);
  auto found = find_with_cache(args.tree, args.fragments, [&](const UnitLoader& load, ProgressLine* line) {
    return scan_findings(args, load, line);
  });
  if (!found.is_ok()) return Outcome::fail(found.error);
  if (args.html)
    if (auto err = write_html_report(*args.html, scan_html(args, *found.value))) return Outcome::fail(*err);
  std::cerr << found.value->notes;
  std::cout << render_scan(args, *found.value);
  // Exit status 1 only with fail_on_found and some match or fragment left after the baseline.
  if (args.fail_on_found && !(found.value->matches.empty() && found.value->fragments.empty()))
    return Outcome::exit_with(1);
  return Outcome::ok();
}

}  // namespace velmora
