// `scan`: every unit of one or more folders matched against all of them, the
// pairs filtered and sorted, printed as pairs or as duplicate groups.
#include "cli/scan.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <unordered_map>


#include "cli/cache_use.h"
#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "report/json_forms.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "report/union_find.h"

namespace velmora {
namespace {

bool higher_score(double a, double b) { return total_order_key(a) > total_order_key(b); }

std::string unit_span(const UnitRef& r) {
  return r.file + ":" + std::to_string(r.start_line) + "-" + std::to_string(r.end_line);
}

std::string pairs_text(const ScanArgs& args, size_t scanned, const std::vector<Match>& matches) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(matches.size()) +
                    " similar pairs (>= " + shortest(args.threshold) + ")\n";
  for (const Match& m : matches)
    out += fixed(m.scores.combined, 2) + "  " + unit_span(m.query) + " " + m.query.name + "  ~  " +
           unit_span(m.candidate) + " " + m.candidate.name + "\n";
  return out;
}

std::string groups_text(const ScanArgs& args, size_t scanned, size_t pairs, const std::vector<Group>& groups) {
  std::string out = std::to_string(scanned) + " units scanned, " + std::to_string(groups.size()) +
                    " duplicate groups (" + std::to_string(pairs) + " pairs, score >= " +
                    shortest(args.threshold) + ")\n";
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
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

std::vector<Group> group_pairs(const std::vector<Match>& matches) {
  std::unordered_map<std::string, uint32_t> index;
  std::vector<UnitRef> refs;
  std::vector<uint32_t> parent;
  struct Edge {
    uint32_t a, b;
    double score;
  };
  std::vector<Edge> edges;
  auto intern = [&](const UnitRef& r) {
    auto [it, fresh] = index.emplace(unit_key(r), static_cast<uint32_t>(refs.size()));
    if (fresh) {
      refs.push_back(r);
      parent.push_back(it->second);
    }
    return it->second;
  };
  for (const Match& m : matches) {
    uint32_t a = intern(m.query), b = intern(m.candidate);
    edges.push_back({a, b, m.scores.combined});
    uint32_t ra = uf_find(parent, a);
    parent[ra] = uf_find(parent, b);
  }
  std::vector<double> best(refs.size(), 0.0);
  for (const Edge& e : edges) {
    uint32_t r = uf_find(parent, e.a);
    if (e.score > best[r]) best[r] = e.score;  // false for NaN: it never replaces a number
  }
  // Roots in order of their first member, so equal scores keep a fixed order.
  std::vector<std::vector<uint32_t>> members(refs.size());
  std::vector<uint32_t> roots;
  for (uint32_t k = 0; k < refs.size(); ++k) {
    uint32_t r = uf_find(parent, k);
    if (members[r].empty()) roots.push_back(r);
    members[r].push_back(k);
  }
  std::vector<Group> groups;
  for (uint32_t r : roots) {
    Group g;
    g.score = best[r];
    for (uint32_t k : members[r]) g.units.push_back(refs[k]);
    std::stable_sort(g.units.begin(), g.units.end(), [](const UnitRef& x, const UnitRef& y) {
      int c = x.file.compare(y.file);
      return c != 0 ? c < 0 : x.start_line < y.start_line;
    });
    groups.push_back(std::move(g));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& x, const Group& y) { return higher_score(x.score, y.score); });
  return groups;
}

std::string render_scan(const ScanArgs& args, size_t units_scanned, const std::vector<Match>& matches) {
  if (args.pairs_out) return args.json ? json_list(matches) : pairs_text(args, units_scanned, matches);
  std::vector<Group> groups = group_pairs(matches);
  return args.json ? json_list(groups) : groups_text(args, units_scanned, matches.size(), groups);
}

Outcome run_scan(const ScanArgs& args) {
  std::vector<Unit> units;
  const bool several = args.paths.size() > 1;
  CacheUse cache = open_cache(args.cache);
  for (const std::string& folder : args.paths)
    for (Unit& u : load_units_with(folder, args.exclude, cache.get())) {
      if (several) u.file = folder + "/" + u.file;
      units.push_back(std::move(u));
    }
  warn_cache(cache);
  if (auto err = apply_embed_args(args.embed, units)) return Outcome::fail(*err);

  Corpus corpus = make_corpus(std::move(units));
  MatchParams params;
  params.weights = profile_weights(args.profile, args.embed.embed_floor);
  params.threshold = args.threshold;
  params.min_tokens = args.min_tokens;
  params.min_name = args.min_name;
  params.min_lines = args.min_lines;
  params.skip_tests = args.skip_tests;
  params.top_k = 3;
  params.skip_boilerplate = true;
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
