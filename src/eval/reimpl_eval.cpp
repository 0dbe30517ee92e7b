// `reimpl-eval`: searches each model's re-implementation of a repository
// function against a corpus of that repository, under three profiles, and
// reports how often the original is found and how often other code alarms.
#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>

#include <fmt/format.h>

#include "eval/case_reader.h"
#include "cli/commands.h"
#include "match/corpus.h"
#include "extract/extract.h"
#include "base/lang.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

using Case = ReimplCase;

// A failed read as the plain operating-system error.
Error io_error(const Error& e) { return {e.causes.empty() ? e.message : e.causes.back(), {}}; }

// One evaluated search setting: the report's section label, the scoring profile whose weights are
// used, and the min_name value passed into MatchParams.
struct EvalProfile {
  const char* label;
  Profile profile;
  double min_name;
};

// Index p here is also the index into Row::outcomes and into the params array of run_reimpl_eval,
// so those arrays must keep this size and order.
constexpr std::array<EvalProfile, 3> kProfiles = {{
    {"copies, min-name 0.3", Profile::Copies, 0.3},
    {"copies, min-name 0", Profile::Copies, 0},
    {"reimpl, min-name 0", Profile::Reimpl, 0},
}};

// The report's columns: a row counts under threshold t when the score is >= t.
constexpr std::array<double, 5> kThresholds = {0.3, 0.4, 0.5, 0.6, 0.7};

// Threshold 0 keeps the cut out of the search itself, so the report can apply each of its own
// thresholds to the same results. top_k 8 bounds how many results search walks through, and
// min_tokens 20 applies to the candidates.
MatchParams params_for(const EvalProfile& p) {
  MatchParams m;
  m.weights = profile_weights(p.profile, 0.5);
  m.threshold = 0;
  m.min_tokens = 20;
  m.top_k = 8;
  m.min_name = p.min_name;
  m.min_lines = 0;
  m.skip_tests = false;
  m.skip_boilerplate = false;
  return m;
}

// Best score of the case's own function (if returned) and of anything else.
struct ProfileOutcome {
  // Set from the first result in best_for's order that overlaps the case's function; stays empty
  // when none of the returned results does.
  std::optional<double> found;
  // The combined score of the first result in best_for's order that is not the case's function;
  // stays 0 when there is none, so such a row counts under no threshold.
  double other = 0;
};

struct Row {
  std::string model_name;
  std::array<ProfileOutcome, 3> outcomes;
};

bool is_case_function(const Unit& u, const Case& c) {
  return u.file == c.file && u.start_line <= c.end_line && u.end_line >= c.start_line;
}

// Only the first case-function result and the first other result are kept. Results that come after
// them, of either kind, are ignored.
ProfileOutcome search(const Corpus& corpus, const Unit& query, const Case& c, const MatchParams& params) {
  ProfileOutcome o;
  bool other_seen = false;
  for (const auto& [pos, scores] : best_for(corpus, query, params)) {
    if (is_case_function(corpus.units[pos], c)) {
      if (!o.found) o.found = scores.combined;
    } else if (!other_seen) {
      o.other = scores.combined;
      other_seen = true;
    }
  }
  return o;
}

// The first of {id}.py, {id}.ts, {id}.tsx that exists in the model folder.
std::optional<fs::path> reimpl_file(const fs::path& model_dir, uint32_t id) {
  // The extensions are tried in this fixed order, so {id}.py wins over {id}.ts when both exist.
  // The error_code form of exists turns a failed check into "absent" instead of an exception.
  for (const char* ext : {"py", "ts", "tsx"}) {
    fs::path p = model_dir / fmt::format("{}.{}", id, ext);
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

// The denominator is raised to at least 1, so an empty group prints 0 instead of dividing by zero.
// For example, 3 hits of 8 gives the value 37.5, left-padded to width 5, then "%".
std::string percent(size_t hits, size_t n) {
  return pad_left(shortest(100.0 * static_cast<double>(hits) / static_cast<double>(std::max<size_t>(n, 1))), 5) +
         "%";
}

// Rows are grouped by model name, and an extra "all" group holds every row. Each profile then
// prints one line per group: the share of rows whose original was found at each threshold, next to
// the share of rows that hit an other-code alarm.
std::string report(const std::vector<Row>& rows, size_t missing) {
  std::string out = fmt::format("{} (case, model) re-implementations evaluated ({} missing)\n", rows.size(), missing);

  std::vector<std::pair<std::string, std::vector<const Row*>>> groups;
  for (const Row& r : rows) {
    // A new group starts only when the model name changes, so this relies on each model's rows
    // being adjacent. run_reimpl_eval appends rows model by model, which gives that.
    if (groups.empty() || groups.back().first != r.model_name) groups.push_back({r.model_name, {}});
    groups.back().second.push_back(&r);
  }
  std::vector<const Row*> all;
  for (const Row& r : rows) all.push_back(&r);
  groups.push_back({"all", all});

  std::string thresholds;
  // The threshold header is built once and reused for both halves of every profile's header. Each
  // threshold is one decimal, padded to width 6.
  for (double t : kThresholds) thresholds += pad_left(fixed(t, 1), 6);
  for (size_t p = 0; p < kProfiles.size(); ++p) {
    out += fmt::format("\n== {} ==\n", kProfiles[p].label);
    out += pad_right("model", 10) + pad_left("n", 5) + "  original found (score >= t):" + thresholds +
           "   | other-code alarm (score >= t):" + thresholds + "\n";
    for (const auto& [name, members] : groups) {
      out += pad_right(name, 10) + pad_left(std::to_string(members.size()), 5) + "  " + pad_right("", 30);
      for (double t : kThresholds) {
        // A row counts only when its original was returned at all and that score reaches t.
        size_t hits = std::count_if(members.begin(), members.end(), [&](const Row* r) {
          return r->outcomes[p].found && *r->outcomes[p].found >= t;
        });
        out += percent(hits, members.size());
      }
      out += "   | " + pad_right("", 30);
      for (double t : kThresholds) {
        // other is 0 for a row with nothing else returned, and every threshold is above 0, so such
        // a row never counts as an alarm.
        size_t hits = std::count_if(members.begin(), members.end(),
                                    [&](const Row* r) { return r->outcomes[p].other >= t; });
        out += percent(hits, members.size());
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace

// The steps run in order: read and parse the case file, build one corpus per repository, list the
// model folders, then for each model and case search the re-implementation under all three
// profiles and print the report. Any read or listing failure stops the run with no report.
Outcome run_reimpl_eval(const ReimplEvalArgs& args, ProgressCount* progress) {
  Result<std::string> text = read_file_utf8(args.cases, Fifo::Follow);
  // The error is reduced to its last cause, or to its own message when it has no causes.
  if (!text.is_ok()) return Outcome::fail(io_error(text.error));
  Result<std::vector<Case>> parsed = read_cases(*text.value);
  if (!parsed.is_ok()) return Outcome::fail(parsed.error);
  const std::vector<Case>& cases = *parsed.value;

  // One corpus per repository, however many cases and models refer to it.
  std::map<std::string, Corpus> corpora;
  // This phase is begun with a total of 0. load_tree reports into the same progress object.
  progress_begin(progress, "parsing repository files", 0);
  // A corpus is built only for a repo_root not yet in the map, so each repository is parsed once
  // however many cases name it.
  for (const Case& c : cases)
    if (!corpora.count(c.repo_root))
      corpora.emplace(c.repo_root, make_corpus(load_tree(c.repo_root, {}, {}, progress).units));

  std::vector<fs::path> models;
  std::error_code ec;
  // The non-throwing iterator is used so a listing error ends the loop and is reported below as a
  // failure, not as an exception.
  fs::directory_iterator it(args.impls, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code dir_ec;
    // An entry whose type can't be read counts as not a directory. Plain files in the folder are
    // skipped.
    if (it->is_directory(dir_ec)) models.push_back(it->path());
  }
  if (ec) return Outcome::fail(Error{os_error_text(ec.value()), {}});
  // Sorting the folder paths fixes the model order, and with it the grouping and order of the
  // report.
  std::sort(models.begin(), models.end());

  std::array<MatchParams, 3> params;
  for (size_t p = 0; p < kProfiles.size(); ++p) params[p] = params_for(kProfiles[p]);

  std::vector<Row> rows;
  size_t missing = 0;
  // The total is one step per (model, case) pair. progress_step runs before the missing-file
  // check, so skipped pairs still count toward it.
  progress_begin(progress, "searching cases", models.size() * cases.size());
  for (const fs::path& model : models) {
    std::string model_name = path_text(model.filename());
    for (const Case& c : cases) {
      progress_step(progress);
      std::optional<fs::path> file = reimpl_file(model, c.id);
      if (!file) {
        ++missing;
        continue;
      }
      Result<std::string> source = read_file_utf8(*file);
      // A re-implementation file that exists but can't be read fails the whole run, unlike an
      // absent file.
      if (!source.is_ok()) return Outcome::fail(io_error(source.error));
      std::vector<Unit> units = extract_units("new", *lang_from_path(*file), *source.value);
      // A file that yields no units produces no row, and it is not counted as missing either.
      if (units.empty()) continue;
      // The query is the unit with the most tokens. On a tie the earlier unit stays, because the
      // comparison is strict.
      const Unit* query = &units[0];
      for (const Unit& u : units)
        if (u.token_count > query->token_count) query = &u;
      Row row{model_name, {}};
      const Corpus& corpus = corpora.at(c.repo_root);
      // The same query is searched once per profile, and each result lands in the outcome slot
      // with the same index.
      for (size_t p = 0; p < kProfiles.size(); ++p) row.outcomes[p] = search(corpus, *query, c, params[p]);
      rows.push_back(std::move(row));
    }
  }

  // The whole report goes to standard output only after every pair has been searched.
  std::cout << report(rows, missing) << std::flush;
  return Outcome::ok();
}

}  // namespace velmora
