/*
 * Builds the review report. It loads units from each input folder, matches every unit against the
 * same corpus, joins the de-duplicated pairs into connected groups, and classifies and orders
 * those groups. review_result loads the units and sets the options under progress stages, rank
 * runs matching and optional fragment detection, and rank_groups turns the matches into ordered
 * entries. run_review prints either the Markdown page or its JSON form and can also write an HTML
 * report. The progress counters live on review_result's stack, so the stages and options.progress
 * are cleared before it returns.
 */
#include "cli/review.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unordered_set>

#include "cli/cache_use.h"
#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/html_report.h"
#include "report/html_text.h"
#include "cli/match_params.h"
#include "cli/progress_line.h"
#include "cli/tree_input.h"
#include "extract/loading.h"
#include "report/fragment_report.h"
#include "report/grouping.h"
#include "report/json_forms.h"
#include "base/text.h"

namespace velmora::review {
namespace {

constexpr std::string_view kTwinReason =
    "parametrized twin: same shape and calls, differs only in names/literals (likely per-entity wrapper)";
constexpr std::string_view kDelegatorReason = "thin delegator: few statements, one or two calls";

Tier tier_of(const CandidateGroup& g) {
  bool identical = std::all_of(g.pairs.begin(), g.pairs.end(), [](const Pair& p) {
    return p.scores.structural >= 0.99 && p.scores.stmt_exact >= 0.99;
  });
  if (identical) return Tier::Identical;
  return g.pairs.front().scores.combined >= 0.6 ? Tier::Near : Tier::Similar;
}

// Small look-alikes that are rarely worth merging: per-entity wrappers and
// one-call delegators whose names differ.
std::string_view noise_reason(const CandidateGroup& g, const std::vector<Unit>& units) {
  // rank_groups sorts the pairs before calling this, so front() is the closest pair.
  const Scores& s = g.pairs.front().scores;
  // Written as a negated comparison, so a NaN name score also returns no reason. Only a closest
  // pair whose names score below 0.8 can be noise.
  if (!(s.name < 0.8)) return {};
  auto all = [&](auto pred) {
    return std::all_of(g.members.begin(), g.members.end(), [&](uint32_t i) { return pred(units[i]); });
  };
  // Twin test: shape at least 0.95, API at least 0.99, and every member at most 15 lines. It runs
  // before the delegator test, so a small twin gets the twin reason.
  if (s.structural >= 0.95 && s.api >= 0.99 && all([](const Unit& u) { return u.lines <= 15; }))
    return kTwinReason;
  // Delegator test: every member has at most three shape entries and two callees, whatever the
  // scores.
  if (all([](const Unit& u) { return u.shape_seq.size() <= 3 && u.callees.size() <= 2; }))
    return kDelegatorReason;
  return {};
}

// Any text other than the two exact words falls to Similar. With "fragment", rank never calls
// rank_groups, so this path is not reached.
std::optional<Tier> tier_filter(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  if (*text == "identical") return Tier::Identical;
  if (*text == "near") return Tier::Near;
  return Tier::Similar;
}

// De-duplicated pairs in match order; matches whose units are not in the list
// are skipped.
std::vector<Pair> collect_pairs(const std::vector<Unit>& units, const std::vector<Match>& matches) {
  // Keyed by file and start line; insert_or_assign means a duplicate key keeps the later unit's
  // position.
  std::unordered_map<std::string, uint32_t> position;
  for (uint32_t i = 0; i < units.size(); ++i)
    position.insert_or_assign(unit_key(units[i].file, units[i].start_line), i);
  std::unordered_set<uint64_t> seen;
  std::vector<Pair> pairs;
  for (const Match& m : matches) {
    auto q = position.find(unit_key(m.query.file, m.query.start_line));
    auto c = position.find(unit_key(m.candidate.file, m.candidate.start_line));
    if (q == position.end() || c == position.end()) continue;
    // Packs the smaller position into the upper 32 bits, so A–B and B–A share one key (positions 7
    // and 3 give 3<<32|7) and only the first match survives. The stored Pair keeps that match's
    // query/candidate order.
    uint64_t lo = std::min(q->second, c->second), hi = std::max(q->second, c->second);
    if (seen.insert(lo << 32 | hi).second) pairs.push_back(Pair{q->second, c->second, m.scores});
  }
  return pairs;
}

}  // namespace

// Example: members of 40, 12 and 10 lines give 62 − 40 = 22. A group with a single member gives 0.
uint64_t duplicated_lines(const CandidateGroup& g, const std::vector<Unit>& units) {
  uint64_t total = 0, longest = 0;
  for (uint32_t m : g.members) {
    total += units[m].lines;
    longest = std::max<uint64_t>(longest, units[m].lines);
  }
  return total - longest;
}

std::vector<Entry> rank_groups(const std::vector<Unit>& units, const std::vector<Match>& matches,
                               const std::optional<std::string>& tier, Rank rank) {
  std::vector<Pair> pairs = collect_pairs(units, matches);
  std::vector<Link> links;
  links.reserve(pairs.size());
  for (const Pair& p : pairs) links.push_back({p.first, p.second});
  // Components span all units; a unit that appears in no pair is a component of its own and never
  // receives a group.
  const Grouping grouping = group_links(static_cast<uint32_t>(units.size()), links);

  // Groups in order of their first pair; `slot` maps a component to its group.
  constexpr size_t kNoGroup = SIZE_MAX;
  std::vector<CandidateGroup> groups;
  std::vector<size_t> slot(grouping.count, kNoGroup);
  std::vector<bool> placed(units.size(), false);
  // The first pair that touches a component creates that component's group. `placed` lists each
  // unit once, and since a unit lies in exactly one component, it appears in only one group.
  for (const Pair& p : pairs) {
    size_t& s = slot[grouping.group_of[p.first]];
    if (s == kNoGroup) s = groups.size(), groups.emplace_back();
    CandidateGroup& g = groups[s];
    for (uint32_t u : {p.first, p.second})
      if (!placed[u]) placed[u] = true, g.members.push_back(u);
    g.pairs.push_back(p);
  }

  std::optional<Tier> only = tier_filter(tier);
  std::vector<Entry> entries;
  for (CandidateGroup& g : groups) {
    std::stable_sort(g.members.begin(), g.members.end(), [&](uint32_t a, uint32_t b) {
      const Unit &x = units[a], &y = units[b];
      return x.file != y.file ? x.file < y.file : x.start_line < y.start_line;
    });
    // Descending by combined score, so front() is the closest pair that tier_of, noise_reason and
    // order_score read.
    std::stable_sort(g.pairs.begin(), g.pairs.end(), [](const Pair& a, const Pair& b) {
      return total_order_key(a.scores.combined) > total_order_key(b.scores.combined);
    });
    Entry e;
    e.tier = tier_of(g);
    e.noise = noise_reason(g, units);
    // The 10-point penalty moves noise groups down under either rank; for example, a noise group
    // whose closest score is 0.9 orders at −9.1.
    e.order_score = g.pairs.front().scores.combined - (e.noise.empty() ? 0.0 : 10.0);
    e.group = std::move(g);
    entries.push_back(std::move(e));
  }
  // Weights are filled only for Rank::Impact; under Rank::Score they stay zero and the comparator
  // never reads them.
  std::vector<uint64_t> weight(entries.size(), 0);
  if (rank == Rank::Impact)
    for (size_t i = 0; i < entries.size(); ++i) weight[i] = duplicated_lines(entries[i].group, units);
  // Sorted through positions so that the impact keys stay beside their entries.
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The Tier enum order puts Identical first. Sorting indexes 0..n−1 with stable_sort means that
  // groups tied on every key keep their creation order, which is the order of their first pair.
  std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) {
    const Entry &a = entries[i], &b = entries[j];
    if (a.tier != b.tier) return a.tier < b.tier;
    if (rank == Rank::Impact) {
      if (a.noise.empty() != b.noise.empty()) return a.noise.empty();
      if (weight[i] != weight[j]) return weight[i] > weight[j];
    }
    int64_t ka = total_order_key(a.order_score), kb = total_order_key(b.order_score);
    if (ka != kb) return ka > kb;
    return a.group.members.size() > b.group.members.size();
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
  // Filtering after ranking leaves the surviving entries in their ranked order.
  if (only)
    std::erase_if(entries, [&](const Entry& e) { return e.tier != *only; });
  return entries;
}

namespace {

// The FRAGMENT tier's entries, largest first.
std::vector<Entry> fragment_entries(const std::vector<FileTokens>& streams, const std::vector<Match>& matches,
                                    const Options& options) {
  FragmentArgs args{true, options.min_fragment_lines};
  std::vector<Entry> out;
  for (const FragmentGroup& g : fragment_groups(unexplained_fragments(args, streams, matches), streams)) {
    FragmentSet set{{}, g.lines, g.tokens};
    for (const Region& r : g.regions)
      set.regions.push_back({streams[r.file].file, r.start_line, r.end_line, region_identity(r, streams)});
    Entry e;
    e.tier = Tier::Fragment;
    // The order score is the line count. The caller appends these entries after the sorted unit
    // groups, so they keep fragment_groups' order.
    e.order_score = g.lines;
    e.fragment = std::move(set);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

Ranked rank(std::vector<Unit> units, Options& options, const std::vector<FileTokens>* streams) {
  // The corpus units are the queries too: the line-overlap rule keeps a unit
  // from matching itself.
  Corpus corpus = make_corpus(std::move(units));
  const std::vector<Unit>& all = corpus.units;
  MatchParams params = match_params(options, options.weights, 4);
  params.progress = options.progress;
  std::vector<Match> matches = find_self_matches(corpus, params);
  // Fragments before the baseline hides pairs: an accepted pair still
  // explains the regions inside it.
  const bool fragments = options.fragments && streams;
  const bool only_fragments = fragments && options.tier == "fragment";
  std::vector<Entry> fragment_tier;
  // Fragments are built only when no tier is requested or the tier is "fragment"; any other tier
  // filter leaves them out.
  if (fragments && (!options.tier || only_fragments)) fragment_tier = fragment_entries(*streams, matches, options);
  // Runs after fragment detection, so the baseline removes pairs only from unit grouping. The
  // identities come from the corpus units that the matches refer to.
  if (options.baseline) options.hidden = drop_known_pairs(matches, *options.baseline, index_identities(all));
  std::vector<Entry> entries;
  // With tier "fragment", unit groups are skipped and the result holds only the FRAGMENT tier.
  if (!only_fragments) entries = rank_groups(all, matches, options.tier, options.rank);
  for (Entry& e : fragment_tier) entries.push_back(std::move(e));
  // corpus.units moves out after `all` is last used; the entries index into this same vector.
  return Ranked{std::move(corpus.units), std::move(entries)};
}

// rank gets no token streams here, so this path never produces the FRAGMENT tier.
std::string run(std::vector<Unit> units, const FileMap& files, Options options) {
  Ranked ranked = rank(std::move(units), options);
  return render(ranked.entries, ranked.units, files, options);
}

}  // namespace velmora::review

namespace velmora {

Result<ReviewResult> review_result(const ReviewArgs& args, const UnitLoader& load, ProgressLine* line) {
  using R = Result<ReviewResult>;
  ProgressCount parsing, searching;
  std::optional<ShownStage> parsing_shown;
  // Held in an optional so reset() can end the parsing stage before the searching stage begins.
  parsing_shown.emplace(line, "parsing files", &parsing);
  std::vector<Unit> units;
  std::vector<SkippedFile> skipped;
  std::vector<FileTokens> streams;
  review::FileMap files;
  for (const std::string& folder : args.paths) {
    LoadedTree tree = load(folder, args.exclude, &parsing);
    mark_test_paths(tree.units, args.test_paths);
    // With a single input folder, skipped files carry no folder prefix.
    append_skipped(skipped, std::move(tree.skipped), args.paths.size() > 1 ? folder : "");
    // Names a file as the report shows it and records where it is on disk.
    auto show = [&](std::string& file) {
      // A folder that is itself a file gives its units an empty own name.
      std::filesystem::path on_disk = file.empty() ? std::filesystem::path(folder)
                                                   : std::filesystem::path(folder) / file;
      // on_disk is computed from the unprefixed name before the rename. With several folders the
      // shown name becomes "folder/file"; with one folder it stays relative.
      if (args.paths.size() > 1) file = folder + "/" + file;
      files.insert_or_assign(file, std::move(on_disk));
    };
    // A file of fragments may hold no unit at all (only types, callbacks).
    for (FileTokens& f : tree.streams) {
      show(f.file);
      streams.push_back(std::move(f));
    }
    for (Unit& u : tree.units) {
      show(u.file);
      units.push_back(std::move(u));
    }
  }
  parsing_shown.reset();
  // Embedding settings are applied once all folders are loaded and before any matching.
  if (auto err = apply_embed_args(args.embed, units)) return R::fail(std::move(*err));
  std::optional<Baseline> baseline;
  if (args.baseline) {
    auto known = read_baseline(*args.baseline);
    if (!known.is_ok()) return R::fail(known.error);
    baseline = std::move(*known.value);
  }

  review::Options options;
  options.tier = args.tier;
  options.threshold = args.threshold;
  options.min_name = args.min_name;
  options.max_groups = args.max_groups;
  options.offset = args.offset;
  options.preview_lines = args.preview_lines;
  options.weights = profile_weights(args.profile, args.embed.embed_floor);
  options.profile = args.profile;
  options.min_lines = args.min_lines;
  options.skip_tests = args.skip_tests;
  options.brief = args.brief;
  options.rank = args.rank == "impact" ? review::Rank::Impact : review::Rank::Score;
  options.fragments = args.fragments.on;
  options.min_fragment_lines = args.fragments.min_lines;
  // One folder: files are relative to it. Several: they are shown as
  // "folder/file", relative to the working folder.
  std::error_code ec;
  std::filesystem::path root = args.paths.size() == 1 ? std::filesystem::absolute(args.paths[0], ec)
                                                      : std::filesystem::current_path(ec);
  std::string root_text = path_text(root.lexically_normal());
  // The trailing slash is dropped unless the text is a single character, so "/src/" becomes "/src"
  // and "/" stays as it is.
  if (root_text.size() > 1 && root_text.back() == '/') root_text.pop_back();
  options.baseline = baseline ? &*baseline : nullptr;
  options.progress = &searching;
  review::Ranked ranked;
  {
    // The block ends the stage right after ranking, so the progress line stops reading `searching`
    // before this function returns.
    ShownStage shown(line, "searching units", &searching);
    ranked = review::rank(std::move(units), options, &streams);
  }
  // Both are read by the ranking only and end with this call.
  options.baseline = nullptr;
  options.progress = nullptr;
  return R::ok(ReviewResult{std::move(ranked), std::move(files), std::move(options), std::move(root_text),
                            skipped_note(skipped, args.tree.max_file_size, args.tree.verbose)});
}

Outcome run_review(const ReviewArgs& args) {
  if (auto err = check_input_paths(args.paths)) return Outcome::fail(*err);
  // review_result runs as the callback that find_with_cache invokes. Both it and ShownStage accept
  // a null progress line.
  auto result = find_with_cache(args.tree, args.fragments, [&](const UnitLoader& load, ProgressLine* line) {
    return review_result(args, load, line);
  });
  if (!result.is_ok()) return Outcome::fail(result.error);
  const ReviewResult& r = *result.value;
  // The HTML report is written first; if that write fails, the command ends without printing the
  // notes or the report.
  if (args.html)
    if (auto err = write_html_report(*args.html, review_html(args, r))) return Outcome::fail(*err);
  // Skipped-file notes go to standard error, which keeps standard output for the report alone.
  std::cerr << r.notes;
  // The JSON form gets a trailing newline here; the Markdown output is written unchanged.
  std::string report = args.json ? pretty_json(review::render_json(r.ranked, r.files, r.options, r.root)) + "\n"
                                 : review::render(r.ranked.entries, r.ranked.units, r.files, r.options);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return Outcome::ok();
}

}  // namespace velmora
