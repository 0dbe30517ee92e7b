// The inspection commands: `units` lists what extraction finds, `show` prints
// a numbered line range of a file.
#include <iostream>

#include <fmt/format.h>

#include "cli/cache_use.h"
#include "cli/commands.h"
#include "base/decimal.h"
#include "cli/progress_line.h"
#include "cli/tree_input.h"
#include "extract/loading.h"
#include "base/text.h"

namespace velmora {

// The returned loader copies the limits but keeps only the cache pointer, so the cache must
// outlive every call of it. Each call runs load_tree on the given root, excludes and progress
// counter.
UnitLoader fresh_loader(const LoadLimits& limits, UnitCache* cache) {
  return [limits, cache](const std::filesystem::path& root, const std::vector<std::string>& excludes,
                         ProgressCount* parsing) { return load_tree(root, excludes, limits, parsing, cache); };
}

// One line per unit, in the order extraction returned them: path, first and last line, kind name,
// unit name and token count. An empty list gives an empty string.
std::string units_text(const std::vector<Unit>& units) {
  std::string out;
  for (const Unit& u : units)
    out += fmt::format("{}:{}-{} {} {} ({} tokens)\n", quoted_path(u.file), u.start_line, u.end_line,
                       unit_kind_name(u.kind), u.name, u.token_count);
  return out;
}

Outcome run_units(const UnitsArgs& args) {
  // The path is checked before the cache is opened or the progress line is drawn, so a bad path
  // fails with nothing else started.
  if (auto err = check_input_path(args.path, PathNeed::FileOrFolder)) return Outcome::fail(*err);
  CacheUse cache = open_cache(args.tree.cache);
  ProgressLine progress;
  progress_start(progress, args.tree.quiet);
  ProgressCount parsing;
  progress_stage(progress, "parsing files", &parsing);
  LoadedTree tree = load_tree(args.path, {}, tree_limits(args.tree), &parsing, cache.get());
  // The progress line is stopped before the note and the unit list are written, so neither runs
  // into it. Only the list goes to standard output.
  progress_stop(progress);
  warn_cache(cache);
  std::cerr << skipped_note(tree.skipped, args.tree.max_file_size, args.tree.verbose);
  std::cout << units_text(tree.units);
  return Outcome::ok();
}

namespace {

Result<uint64_t> parse_line_number(std::string_view s) {
  uint64_t v = 0;
  DecimalError e = parse_decimal(s, UINT64_MAX, v);
  if (e != DecimalError::None) return Result<uint64_t>::fail({decimal_error_text(e), {}});
  return Result<uint64_t>::ok(v);
}

}  // namespace

Result<std::string> show_text(const std::string& spec) {
  using R = Result<std::string>;
  // Splitting at the last colon lets the path itself contain colons: "a:b.py:3-5" gives the path
  // "a:b.py" and the range "3-5".
  size_t colon = spec.rfind(':');
  if (colon == std::string::npos) return R::fail({"expected path:START-END", {}});
  std::string path = spec.substr(0, colon);
  std::string range = spec.substr(colon + 1);
  size_t dash = range.find('-');
  if (dash == std::string::npos) return R::fail({"expected START-END", {}});
  auto start = parse_line_number(std::string_view(range).substr(0, dash));
  if (!start.is_ok()) return R::fail(start.error);
  auto end = parse_line_number(std::string_view(range).substr(dash + 1));
  if (!end.is_ok()) return R::fail(end.error);

  // A device such as /dev/zero would be read without end.
  auto text = read_file_utf8(path, Fifo::Empty, Special::Refuse);
  if (!text.is_ok() && text.error.message == kNotRegular)
    return R::fail(Error{path + " " + std::string(kNotRegular), {}});
  if (!text.is_ok()) return R::fail(Error{"reading " + path, text.error.causes});

  std::vector<std::string_view> lines = split_lines(*text.value);
  uint64_t first = *start.value == 0 ? 1 : *start.value;
  uint64_t last = std::min<uint64_t>(*end.value, lines.size());
  std::string out;
  for (uint64_t n = first; n <= last; ++n) out += fmt::format("{:>5}| {}\n", n, lines[n - 1]);
  return R::ok(std::move(out));
}

Outcome run_show(const ShowArgs& args) {
  auto text = show_text(args.spec);
  if (!text.is_ok()) return Outcome::fail(text.error);
  std::cout << *text.value;
  return Outcome::ok();
}

}  // namespace velmora
