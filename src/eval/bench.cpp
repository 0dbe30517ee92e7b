// The bench command: loads the task dataset, labels every unit with its task
// and prints the top-1 accuracy tables, then the pair report, the optional
// mutation report and the optional threshold sweep.
#include "eval/bench.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <system_error>

#include "eval/bench_html.h"
#include "eval/pair_report.h"
#include "eval/sweep.h"
#include "cli/commands.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "match/scoring.h"
#include "base/text.h"
#include "report/html_text.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Writes through to another stream buffer and keeps a copy of every byte.
class TeeBuf : public std::streambuf {
 public:
  // The buffer has none of its own, so every character reaches overflow or xsputn and is copied as
  // it is forwarded.
  TeeBuf(std::streambuf* target, std::string& copy) : target_(target), copy_(copy) {}

 protected:
  int_type overflow(int_type c) override {
    // An eof argument carries no character, so success is reported and nothing is written.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    copy_ += traits_type::to_char_type(c);
    return target_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    copy_.append(s, static_cast<size_t>(n));
    return target_->sputn(s, n);
  }
  int sync() override { return target_->pubsync(); }

 private:
  std::streambuf* target_;
  std::string& copy_;
};

Error io_error(const std::error_code& ec) { return Error{os_error_text(ec.value()), {}}; }

// The "md" test of the task files: the text after the last dot of the name,
// unless the name starts with its only dot.
bool has_md_extension(const std::string& name) {
  // Examples: a.md passes; .md fails because its only dot comes first; a.mdx and a.md.txt fail
  // because the whole suffix must equal md.
  size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "md") == 0;
}

// The target named on the first "Target file:" line: the text after the first
// backtick up to the next one (or the end of the line).
std::optional<std::string> target_of(std::string_view text) {
  // Example: Target file: `src/x.py` gives src/x.py. The first line naming a target decides the
  // result: if it has no backtick the function yields nothing, and later lines are not checked.
  for (std::string_view line : split_lines(text)) {
    if (line.find("Target file:") == std::string_view::npos) continue;
    size_t open = line.find('`');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(open + 1);
    return std::string(rest.substr(0, rest.find('`')));
  }
  return std::nullopt;
}

std::string_view file_name_of(std::string_view file) {
  // Splits on '/' only, whatever the host path separator.
  size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

struct Variant {
  const char* name;
  const char* folder;
};
constexpr Variant kVariants[] = {{"strict", "impls"}, {"loose", "impls-loose"}, {"hard", "impls-hard"}};

}  // namespace

// ---- keys and comparisons ----

bool key_pair(const std::string& a, const std::string& b, const std::string& x, const std::string& y) {
  // Compares the text before each key's first slash, or the whole key when it has none, with the
  // wanted variants.
  return std::string_view(a).substr(0, a.find('/')) == x && std::string_view(b).substr(0, b.find('/')) == y;
}

// Example: strict/m1 and strict/m1/run both give m1, and a key without a slash gives the empty
// string.
std::string key_model(const std::string& key) {
  size_t slash = key.find('/');
  if (slash == std::string::npos) return "";
  size_t next = key.find('/', slash + 1);
  return key.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
}

const std::vector<Comparison>& comparisons() {
  // Same-variant pairs need only distinct keys, while cross-variant pairs need differing model
  // parts. The table is built once, on the first call.
  auto same_variant = [](std::string v) {
    return [v](const std::string& a, const std::string& b) { return key_pair(a, b, v, v) && a != b; };
  };
  auto cross_variant = [](std::string x, std::string y) {
    return [x, y](const std::string& a, const std::string& b) {
      return key_pair(a, b, x, y) && key_model(a) != key_model(b);
    };
  };
  static const std::vector<Comparison> all = {
      {"strict~strict (cross-model)", same_variant("strict")},
      {"loose~loose  (cross-model)", same_variant("loose")},
      {"hard~hard    (cross-model)", same_variant("hard")},
      {"strict~loose (cross-model)", cross_variant("strict", "loose")},
      {"strict~hard  (cross-model)", cross_variant("strict", "hard")},
      {"loose~hard   (cross-model)", cross_variant("loose", "hard")},
  };
  return all;
}

// ---- dataset loading ----

std::optional<std::string> two_byte_id(std::string_view name) {
  // Example: 07_sort.md gives 07. A name under two bytes, or one whose first two bytes are not
  // valid UTF-8, gives nothing.
  if (name.size() < 2) return std::nullopt;
  std::string_view id = name.substr(0, 2);
  if (!is_valid_utf8(id)) return std::nullopt;
  return std::string(id);
}

// Maps each task file's target file name to the two-byte id of that task file. Any unreadable task
// file, or one without a target, fails the whole load, and a read error reports its first cause
// when it has one.
Result<TaskMap> read_task_map(const fs::path& dataset) {
  TaskMap map;
  std::error_code ec;
  fs::directory_iterator it(dataset / "tasks", ec), end;
  if (ec) return Result<TaskMap>::fail(io_error(ec));
  for (; it != end; it.increment(ec)) {
    if (ec) return Result<TaskMap>::fail(io_error(ec));
    const fs::path& path = it->path();
    if (!has_md_extension(path.filename().native())) continue;
    auto text = read_file_utf8(path);
    if (!text.is_ok()) {
      const auto& causes = text.error.causes;
      return Result<TaskMap>::fail(Error{causes.empty() ? text.error.message : causes.front(), {}});
    }
    auto target = target_of(*text.value);
    if (!target) return Result<TaskMap>::fail(Error{"no target file in " + path_text(path), {}});
    // An id cut inside a character cannot label anything: skip the task.
    auto id = two_byte_id(lossy_utf8(path.filename().native()));
    if (id) map[*target] = *id;
  }
  // An increment error that also ends the loop is caught here rather than at the top of the loop.
  if (ec) return Result<TaskMap>::fail(io_error(ec));
  return Result<TaskMap>::ok(std::move(map));
}

// Lists the immediate subdirectories in sorted path order; entries that fail to list or stat are
// skipped silently.
std::vector<fs::path> load_combos(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (fs::is_directory(it->path(), ec2) && !ec2) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Builds one set per subdirectory of each variant folder that exists, keyed variant/folder-name.
// Strict units get their task by looking up their file name in the task map, while other variants
// take the first two bytes of the unit's file path. Units without a task are dropped, and so are
// boilerplate units unless they are kept.
std::vector<ModelSet> load_model_sets(const fs::path& dataset, const TaskMap& tasks, bool file_level,
                                      bool keep_boilerplate, ProgressCount* progress) {
  progress_begin(progress, "loading model folders", 0);
  std::vector<ModelSet> sets;
  for (const Variant& v : kVariants) {
    fs::path folder = dataset / v.folder;
    std::error_code ec;
    fs::directory_iterator probe(folder, ec);
    if (ec) continue;
    bool strict = std::string_view(v.name) == "strict";
    for (const fs::path& dir : load_combos(folder)) {
      ModelSet set{std::string(v.name) + "/" + lossy_utf8(dir.filename().native()), {}};
      for (Unit& u : file_level ? load_file_units(dir) : load_units(dir)) {
        std::optional<std::string> task;
        if (strict) {
          auto hit = tasks.find(std::string(file_name_of(u.file)));
          if (hit != tasks.end()) task = hit->second;
        } else {
          task = two_byte_id(u.file);
        }
        if (!task || (u.boilerplate && !keep_boilerplate)) continue;
        set.items.push_back(Item{std::move(*task), std::move(u)});
      }
      sets.push_back(std::move(set));
      progress_step(progress);
    }
  }
  return sets;
}

// ---- top-1 accuracy ----

size_t last_best(const std::vector<double>& values) {
  size_t best = 0;
  for (size_t i = 1; i < values.size(); ++i)
    if (!total_less(values[i], values[best])) best = i;
  return best;
}

// Returns indices by descending value; the stable sort keeps equal values in index order, the
// opposite of last_best's tie rule.
std::vector<size_t> ranked(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return total_less(values[b], values[a]); });
  return order;
}

bool eligible(const Unit& u, uint64_t min_tokens) { return u.token_count >= min_tokens; }
// Every non-Python unit counts as TypeScript.
bool is_typescript(const Unit& u) { return u.lang != Lang::Python; }

std::string percent_text(double percent) { return fixed(percent, 1); }

// An empty n divides by 1 and prints 0.0, while 3 hits out of 8 print 37.5.
std::string percent_of(uint64_t hits, uint64_t n) {
  return percent_text(static_cast<double>(hits) * 100.0 / static_cast<double>(std::max<uint64_t>(n, 1)));
}

namespace {

// The five single-signal columns of the top-1 table.
constexpr double Scores::*kTop1Signals[] = {&Scores::structural, &Scores::containment, &Scores::name,
                                            &Scores::callees, &Scores::combined};

// hits follows the order of kTop1Signals, which must match the column headers that print_top1
// prints.
struct Top1Counts {
  uint64_t n = 0;
  std::array<uint64_t, 5> hits{};
  uint64_t hits_at3 = 0;
};

void count_query(const Item& q, const std::vector<const Item*>& cands, Top1Counts& c) {
  // A query with no candidates is not counted in n at all.
  if (cands.empty()) return;
  ++c.n;
  std::vector<Scores> scores;
  scores.reserve(cands.size());
  for (const Item* p : cands) scores.push_back(score(q.unit, p->unit));
  std::vector<double> column(cands.size());
  for (size_t s = 0; s < 5; ++s) {
    for (size_t i = 0; i < cands.size(); ++i) column[i] = scores[i].*kTop1Signals[s];
    // A hit means that the best-scored candidate for this signal, the latest one on ties, has the
    // query's task.
    if (cands[last_best(column)]->task == q.task) ++c.hits[s];
  }
  // column holds `combined` now.
  std::vector<size_t> order = ranked(column);
  // Counts at most once per query, however many of the top three share its task.
  for (size_t r = 0; r < std::min<size_t>(3, order.size()); ++r)
    if (cands[order[r]]->task == q.task) {
      ++c.hits_at3;
      break;
    }
}

}  // namespace

// Runs Python first, then TypeScript. Units with fewer than min_tokens tokens are left out of each
// set's pool, and each comparison scores every query of set a against every candidate of set b
// over all ordered set pairs it accepts.
void print_top1(std::ostream& out, const std::vector<ModelSet>& sets, const std::vector<Comparison>& comps,
                uint64_t min_tokens) {
  for (bool ts : {false, true}) {
    out << "\n== " << (ts ? "typescript" : "python") << ": top-1 accuracy (queries) ==\n";
    out << std::string(30, ' ');
    for (const char* h : {"structure", "contain", "name", "callees", "combined"}) out << pad_left(h, 10);
    out << pad_left("combined@3", 12) << "\n";
    // The eligible items of each set in this language, in item order.
    std::vector<std::vector<const Item*>> pool(sets.size());
    for (size_t s = 0; s < sets.size(); ++s)
      for (const Item& it : sets[s].items)
        if (is_typescript(it.unit) == ts && eligible(it.unit, min_tokens)) pool[s].push_back(&it);
    for (const Comparison& cmp : comps) {
      Top1Counts c;
      for (size_t a = 0; a < sets.size(); ++a)
        for (size_t b = 0; b < sets.size(); ++b) {
          if (!cmp.accepts(sets[a].key, sets[b].key)) continue;
          for (const Item* q : pool[a]) count_query(*q, pool[b], c);
        }
      out << pad_right(cmp.label, 30);
      // The percentages cover only the queries counted in c.n, that is, those with at least one
      // candidate.
      for (uint64_t h : c.hits) out << pad_left(percent_of(h, c.n), 9) << "%";
      out << pad_left(percent_of(c.hits_at3, c.n), 11) << "%   (n=" << c.n << ")\n";
    }
  }
}

// ---- the command ----

Outcome run_bench(const BenchArgs& args, ProgressCount* progress) {
  // Runs in order: task map, model sets, top-1 tables, pair report, then the optional mutation and
  // sweep reports. A failing mutation report stops the command before the sweep and the HTML page.
  fs::path dataset = args.dataset;
  auto tasks = read_task_map(dataset);
  if (!tasks.is_ok()) return Outcome::fail(tasks.error);
  std::vector<ModelSet> sets =
      load_model_sets(dataset, *tasks.value, args.file_level, args.keep_boilerplate, progress);
  progress_begin(progress, "scoring pairs", 0);
  const std::vector<Comparison>& comps = comparisons();
  // With --html the report is also kept, as printed, for the page.
  std::string kept;
  // The tee is constructed even without --html; cout is then written directly and kept stays
  // empty.
  TeeBuf tee(std::cout.rdbuf(), kept);
  std::ostream tee_out(&tee);
  std::ostream& out = args.html ? tee_out : std::cout;
  out << "level: " << (args.file_level ? "whole files" : "functions/classes") << "\n";
  for (const ModelSet& s : sets) out << "loaded " << s.key << ": " << s.items.size() << " units\n";
  print_top1(out, sets, comps, args.min_tokens);
  std::vector<Sample> samples = collect_samples(sets, comps, args.min_tokens);
  Folds folds = print_pair_report(out, samples, comps);
  std::optional<MutationReport> mutations;
  if (args.mutations) {
    // Flushes what has been printed so far before the mutation phase begins.
    out.flush();
    progress_begin(progress, "measuring mutations", 0);
    auto report = mutation_report(out, dataset, sets, comps, args.min_tokens);
    if (!report.is_ok()) return Outcome::fail(report.error);
    mutations = std::move(*report.value);
  }
  progress_begin(progress, "sweeping thresholds against negatives", 0);
  if (args.negatives) sweep(out, sets, comps, *args.negatives, args.min_tokens);
  out.flush();
  // A failure to write the page fails the command after the text report has already been printed.
  if (args.html)
    if (auto err = write_html_report(*args.html, bench_html(args, kept, samples, folds, mutations)))
      return Outcome::fail(*err);
  return Outcome::ok();
}

}  // namespace velmora
