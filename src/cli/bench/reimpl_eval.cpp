// `reimpl-eval`: searches each model's re-implementation of a repository
// function against a corpus of that repository, under three profiles, and
// reports how often the original is found and how often other code alarms.
//
// The cases file is a JSON array; each case is an object with the keys id,
// repo_root, file, start_line, end_line (others ignored) or an array of those
// five values in that order.
#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "engine/corpus.h"
#include "engine/extract.h"
#include "engine/lang.h"
#include "engine/loading.h"
#include "engine/numfmt.h"
#include "engine/text.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Case {
  uint32_t id = 0;
  std::string repo_root;
  std::string file;  // relative to repo_root, forward slashes
  uint32_t start_line = 0;
  uint32_t end_line = 0;
};

constexpr std::array<const char*, 5> kFields = {"id", "repo_root", "file", "start_line", "end_line"};

// The value as the error messages name it.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.dump());
    case json::value_t::number_float: return fmt::format("floating point `{}`", shortest(v.get<double>()));
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.dump());
    case json::value_t::null: return "null";
    case json::value_t::object: return "map";
    case json::value_t::array: return "sequence";
    default: return "value";
  }
}

std::optional<Error> read_u32(const json& v, uint32_t& out) {
  if (v.is_number_unsigned() && v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
    out = static_cast<uint32_t>(v.get<uint64_t>());
    return std::nullopt;
  }
  if (v.is_number_integer()) return Error{fmt::format("invalid value: {}, expected u32", describe(v)), {}};
  return Error{fmt::format("invalid type: {}, expected u32", describe(v)), {}};
}

std::optional<Error> read_string(const json& v, std::string& out) {
  if (!v.is_string()) return Error{fmt::format("invalid type: {}, expected a string", describe(v)), {}};
  out = v.get<std::string>();
  return std::nullopt;
}

// Field i of a case (in kFields order) from a JSON value.
std::optional<Error> read_field(size_t i, const json& v, Case& c) {
  switch (i) {
    case 0: return read_u32(v, c.id);
    case 1: return read_string(v, c.repo_root);
    case 2: return read_string(v, c.file);
    case 3: return read_u32(v, c.start_line);
    default: return read_u32(v, c.end_line);
  }
}

// The JSON reader keeps the last of repeated keys silently, so a parser
// callback records, per element of the top-level array, the first case field
// that appears twice.
struct DuplicateScan {
  std::vector<char> stack;  // 'a' array, 'o' object, innermost last
  size_t element = 0;       // index of the current top-level element
  std::vector<std::string> seen;
  std::map<size_t, std::string> first_duplicate;

  bool on_event(json::parse_event_t ev, const json& parsed) {
    using E = json::parse_event_t;
    switch (ev) {
      case E::object_start:
      case E::array_start:
        stack.push_back(ev == E::object_start ? 'o' : 'a');
        if (stack.size() == 2) seen.clear();
        break;
      case E::object_end:
      case E::array_end:
        if (stack.size() == 2) ++element;
        if (!stack.empty()) stack.pop_back();
        break;
      case E::key:
        if (stack.size() == 2 && stack[1] == 'o') note_key(parsed.get<std::string>());
        break;
      case E::value:
        if (stack.size() == 1) ++element;
        break;
    }
    return true;
  }

  void note_key(const std::string& key) {
    if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) return;
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      first_duplicate.emplace(element, key);
    } else {
      seen.push_back(key);
    }
  }
};

Result<Case> case_from(const json& v, const std::optional<std::string>& duplicate) {
  Case c;
  if (v.is_array()) {
    if (v.size() != kFields.size())
      return Result<Case>::fail({fmt::format("invalid length {}, expected struct Case with 5 elements", v.size()), {}});
    for (size_t i = 0; i < kFields.size(); ++i)
      if (auto e = read_field(i, v[i], c)) return Result<Case>::fail(*e);
    return Result<Case>::ok(std::move(c));
  }
  if (!v.is_object())
    return Result<Case>::fail({fmt::format("invalid type: {}, expected struct Case", describe(v)), {}});
  if (duplicate) return Result<Case>::fail({fmt::format("duplicate field `{}`", *duplicate), {}});
  for (size_t i = 0; i < kFields.size(); ++i) {
    auto it = v.find(kFields[i]);
    if (it == v.end()) return Result<Case>::fail({fmt::format("missing field `{}`", kFields[i]), {}});
    if (auto e = read_field(i, *it, c)) return Result<Case>::fail(*e);
  }
  return Result<Case>::ok(std::move(c));
}

Result<std::vector<Case>> parse_cases(const std::string& text) {
  DuplicateScan scan;
  json doc;
  try {
    doc = json::parse(text, [&](int, json::parse_event_t ev, json& parsed) { return scan.on_event(ev, parsed); });
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    size_t cut = what.find("] ");
    return Result<std::vector<Case>>::fail({cut == std::string::npos ? what : what.substr(cut + 2), {}});
  }
  if (!doc.is_array())
    return Result<std::vector<Case>>::fail({fmt::format("invalid type: {}, expected a sequence", describe(doc)), {}});
  std::vector<Case> cases;
  for (size_t i = 0; i < doc.size(); ++i) {
    auto dup = scan.first_duplicate.find(i);
    Result<Case> c = case_from(doc[i], dup == scan.first_duplicate.end() ? std::nullopt
                                                                        : std::optional<std::string>(dup->second));
    if (!c.is_ok()) return Result<std::vector<Case>>::fail(c.error);
    cases.push_back(std::move(*c.value));
  }
  return Result<std::vector<Case>>::ok(std::move(cases));
}

// A failed read as the plain operating-system error.
Error io_error(const Error& e) { return {e.causes.empty() ? e.message : e.causes.back(), {}}; }

struct EvalProfile {
  const char* label;
  Profile profile;
  double min_name;
};

constexpr std::array<EvalProfile, 3> kProfiles = {{
    {"copies, min-name 0.3", Profile::Copies, 0.3},
    {"copies, min-name 0", Profile::Copies, 0},
    {"reimpl, min-name 0", Profile::Reimpl, 0},
}};

constexpr std::array<double, 5> kThresholds = {0.3, 0.4, 0.5, 0.6, 0.7};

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
  std::optional<double> found;
  double other = 0;
};

struct Row {
  std::string model_name;
  std::array<ProfileOutcome, 3> outcomes;
};

bool is_case_function(const Unit& u, const Case& c) {
  return u.file == c.file && u.start_line <= c.end_line && u.end_line >= c.start_line;
}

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
  for (const char* ext : {"py", "ts", "tsx"}) {
    fs::path p = model_dir / fmt::format("{}.{}", id, ext);
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

std::string percent(size_t hits, size_t n) {
  return pad_left(shortest(100.0 * static_cast<double>(hits) / static_cast<double>(std::max<size_t>(n, 1))), 5) +
         "%";
}

std::string report(const std::vector<Row>& rows, size_t missing) {
  std::string out = fmt::format("{} (case, model) re-implementations evaluated ({} missing)\n", rows.size(), missing);

  std::vector<std::pair<std::string, std::vector<const Row*>>> groups;
  for (const Row& r : rows) {
    if (groups.empty() || groups.back().first != r.model_name) groups.push_back({r.model_name, {}});
    groups.back().second.push_back(&r);
  }
  std::vector<const Row*> all;
  for (const Row& r : rows) all.push_back(&r);
  groups.push_back({"all", all});

  std::string thresholds;
  for (double t : kThresholds) thresholds += pad_left(fixed(t, 1), 6);
  for (size_t p = 0; p < kProfiles.size(); ++p) {
    out += fmt::format("\n== {} ==\n", kProfiles[p].label);
    out += pad_right("model", 10) + pad_left("n", 5) + "  original found (score >= t):" + thresholds +
           "   | other-code alarm (score >= t):" + thresholds + "\n";
    for (const auto& [name, members] : groups) {
      out += pad_right(name, 10) + pad_left(std::to_string(members.size()), 5) + "  " + pad_right("", 30);
      for (double t : kThresholds) {
        size_t hits = std::count_if(members.begin(), members.end(), [&](const Row* r) {
          return r->outcomes[p].found && *r->outcomes[p].found >= t;
        });
        out += percent(hits, members.size());
      }
      out += "   | " + pad_right("", 30);
      for (double t : kThresholds) {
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

Outcome run_reimpl_eval(const ReimplEvalArgs& args) {
  Result<std::string> text = read_file_utf8(args.cases);
  if (!text.is_ok()) return Outcome::fail(io_error(text.error));
  Result<std::vector<Case>> parsed = parse_cases(*text.value);
  if (!parsed.is_ok()) return Outcome::fail(parsed.error);
  const std::vector<Case>& cases = *parsed.value;

  // One corpus per repository, however many cases and models refer to it.
  std::map<std::string, Corpus> corpora;
  for (const Case& c : cases)
    if (!corpora.count(c.repo_root)) corpora.emplace(c.repo_root, make_corpus(load_units(c.repo_root)));

  std::vector<fs::path> models;
  std::error_code ec;
  fs::directory_iterator it(args.impls, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code dir_ec;
    if (it->is_directory(dir_ec)) models.push_back(it->path());
  }
  if (ec) return Outcome::fail(Error{os_error_text(ec.value()), {}});
  std::sort(models.begin(), models.end());

  std::array<MatchParams, 3> params;
  for (size_t p = 0; p < kProfiles.size(); ++p) params[p] = params_for(kProfiles[p]);

  std::vector<Row> rows;
  size_t missing = 0;
  for (const fs::path& model : models) {
    std::string model_name = path_text(model.filename());
    for (const Case& c : cases) {
      std::optional<fs::path> file = reimpl_file(model, c.id);
      if (!file) {
        ++missing;
        continue;
      }
      Result<std::string> source = read_file_utf8(*file);
      if (!source.is_ok()) return Outcome::fail(io_error(source.error));
      std::vector<Unit> units = extract_units("new", *lang_from_path(*file), *source.value);
      if (units.empty()) continue;
      const Unit* query = &units[0];
      for (const Unit& u : units)
        if (u.token_count > query->token_count) query = &u;
      Row row{model_name, {}};
      const Corpus& corpus = corpora.at(c.repo_root);
      for (size_t p = 0; p < kProfiles.size(); ++p) row.outcomes[p] = search(corpus, *query, c, params[p]);
      rows.push_back(std::move(row));
    }
  }

  std::cout << report(rows, missing) << std::flush;
  return Outcome::ok();
}

}  // namespace velmora
