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

// Decodes the cases of a text that is already known to be valid JSON, in
// document order, so that the first offending field is the one reported, as
// "<what> at line L column C". L is 1-based; C counts the bytes of that line
// before the point where reading stopped (after the offending value, after a
// repeated key, after the "}" or "]" that closes a case missing fields).
struct CaseReader {
  std::string_view s;
  size_t i = 0;

  Error fail(const std::string& what, size_t at) const {
    size_t line_start = 0, line = 1;
    for (size_t k = 0; k < at && k < s.size(); ++k)
      if (s[k] == '\n') line_start = k + 1, ++line;
    return Error{fmt::format("{} at line {} column {}", what, line, at - line_start), {}};
  }
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i;
  }
  // One past the end of the scalar or container starting at `from`.
  size_t value_end(size_t from) const {
    size_t k = from, depth = 0;
    do {
      char c = s[k];
      if (c == '"') {
        for (++k; s[k] != '"'; ++k)
          if (s[k] == '\\') ++k;
        ++k;
      } else if (c == '[' || c == '{') {
        ++depth, ++k;
      } else if (c == ']' || c == '}') {
        --depth, ++k;
      } else if (depth > 0) {
        ++k;
      } else {
        while (k < s.size() && std::string_view("+-.0123456789eEtruefalsn").find(s[k]) != std::string_view::npos) ++k;
      }
    } while (depth > 0);
    return k;
  }
  // The value at `i` as the messages name it; consumes it unless it is a
  // container (reading stops in front of those).
  std::string unexpected() {
    size_t end = value_end(i);
    json v = json::parse(s.substr(i, end - i));
    if (v.is_array() || v.is_object()) return v.is_array() ? "sequence" : "map";
    i = end;
    if (is_negative_zero(v)) return "floating point `-0.0`";
    switch (v.type()) {
      case json::value_t::string: return "string " + rust_debug(v.get<std::string>());
      case json::value_t::number_unsigned:
      case json::value_t::number_integer: return fmt::format("integer `{}`", v.dump());
      case json::value_t::number_float: {
        std::string f = shortest(v.get<double>());
        if (f.find('.') == std::string::npos) f += ".0";
        return fmt::format("floating point `{}`", f);
      }
      case json::value_t::boolean: return fmt::format("boolean `{}`", v.dump());
      default: return "unit value";
    }
  }
  // "-0" reads as a floating-point number, not as an integer.
  static bool is_negative_zero(const json& v) {
    return v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() == 0;
  }
  static std::string rust_debug(const std::string& t) {
    std::string out = "\"";
    for (unsigned char c : t) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case 0: out += "\\0"; break;
        default:
          if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
          else out.push_back(static_cast<char>(c));
      }
    }
    return out + "\"";
  }
  std::optional<Error> invalid_type(const char* expected) {
    std::string what = unexpected();
    return fail(fmt::format("invalid type: {}, expected {}", what, expected), i);
  }
  std::optional<Error> read_u32(uint32_t& out) {
    ws();
    size_t end = value_end(i);
    json v = json::parse(s.substr(i, end - i));
    if (v.is_number_integer() && !is_negative_zero(v)) {
      i = end;
      if (v.is_number_unsigned() && v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) {
        out = static_cast<uint32_t>(v.get<uint64_t>());
        return std::nullopt;
      }
      return fail(fmt::format("invalid value: integer `{}`, expected u32", v.dump()), i);
    }
    return invalid_type("u32");
  }
  std::optional<Error> read_string(std::string& out) {
    ws();
    if (s[i] != '"') return invalid_type("a string");
    size_t end = value_end(i);
    out = json::parse(s.substr(i, end - i)).get<std::string>();
    i = end;
    return std::nullopt;
  }
  std::optional<Error> read_field(size_t f, Case& c) {
    switch (f) {
      case 0: return read_u32(c.id);
      case 1: return read_string(c.repo_root);
      case 2: return read_string(c.file);
      case 3: return read_u32(c.start_line);
      default: return read_u32(c.end_line);
    }
  }
  // Moves past the "}" or "]" that closes the current case, as the reader
  // does before it reports a failure found inside it.
  size_t after_close() {
    ws();
    return i < s.size() && (s[i] == '}' || s[i] == ']') ? i + 1 : i;
  }
  std::optional<Error> read_object(Case& c) {
    ++i;
    std::array<bool, 5> seen{};
    for (bool first = true;; first = false) {
      ws();
      if (s[i] == '}') break;
      if (!first) ++i, ws();
      size_t key_end = value_end(i);
      std::string key = json::parse(s.substr(i, key_end - i)).get<std::string>();
      i = key_end;
      auto known = std::find(kFields.begin(), kFields.end(), key);
      size_t f = static_cast<size_t>(known - kFields.begin());
      if (known != kFields.end() && seen[f]) {
        ws();
        return fail(fmt::format("duplicate field `{}`", key), i);
      }
      ws();
      ++i;  // ':'
      if (known == kFields.end()) {
        ws();
        i = value_end(i);
        continue;
      }
      seen[f] = true;
      if (auto e = read_field(f, c)) return e;
    }
    for (size_t f = 0; f < kFields.size(); ++f)
      if (!seen[f]) return fail(fmt::format("missing field `{}`", kFields[f]), after_close());
    ++i;
    return std::nullopt;
  }
  std::optional<Error> read_array(Case& c) {
    ++i;
    for (size_t f = 0; f < kFields.size(); ++f) {
      ws();
      if (s[i] == ']')
        return fail(fmt::format("invalid length {}, expected struct Case with 5 elements", f), after_close());
      if (f > 0) ++i;
      if (auto e = read_field(f, c)) return e;
    }
    ws();
    if (s[i] == ']') {
      ++i;
      return std::nullopt;
    }
    ++i;  // ','
    ws();
    return fail(s[i] == ']' ? "trailing comma" : "trailing characters", i + 1);
  }
  Result<std::vector<Case>> read_all() {
    using R = Result<std::vector<Case>>;
    ws();
    if (s[i] != '[') return R::fail(*invalid_type("a sequence"));
    ++i;
    std::vector<Case> cases;
    for (bool first = true;; first = false) {
      ws();
      if (s[i] == ']') break;
      if (!first) ++i, ws();
      Case c;
      std::optional<Error> e = s[i] == '{'   ? read_object(c)
                               : s[i] == '[' ? read_array(c)
                                             : invalid_type("struct Case");
      if (e) return R::fail(*e);
      cases.push_back(std::move(c));
    }
    return R::ok(std::move(cases));
  }
};

Result<std::vector<Case>> parse_cases(const std::string& text) {
  try {
    json checked = json::parse(text);
    (void)checked;
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    size_t cut = what.find("] ");
    return Result<std::vector<Case>>::fail({cut == std::string::npos ? what : what.substr(cut + 2), {}});
  }
  // The reader takes no byte-order mark: the text then starts with no value.
  if (text.starts_with("\xEF\xBB\xBF")) return Result<std::vector<Case>>::fail({"expected value at line 1 column 1", {}});
  try {
    return CaseReader{text}.read_all();
  } catch (const json::exception& e) {
    return Result<std::vector<Case>>::fail({e.what(), {}});
  }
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
