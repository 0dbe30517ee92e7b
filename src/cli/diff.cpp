// The diff command: reads a unified diff, picks the units its added lines
// touch, and matches only those against every unit of the repository.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/progress_line.h"
#include "cli/tree_input.h"
#include "discover/ignore.h"
#include "cli/match_params.h"
#include "match/corpus.h"
#include "discover/diff_reader.h"
#include "report/json_forms.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// All of standard input, as bytes: a diff may carry any text file's lines,
// and the reader only counts them.
Result<std::string> read_stdin_bytes() {
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<std::string>::fail({os_error_text(errno), {}});
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return Result<std::string>::ok(std::move(data));
}

Result<std::string> read_diff(const std::string& source) {
  if (source == "-") return read_stdin_bytes();
  auto r = read_file_bytes(source, Fifo::Follow);
  if (!r.is_ok()) return Result<std::string>::fail({"reading " + source, r.error.causes});
  return r;
}

bool touches(const Unit& u, const std::vector<LineRange>& ranges) {
  for (auto [s, e] : ranges)
    if (u.end_line >= s && e >= u.start_line) return true;
  return false;
}

// Whether the --exclude globs leave out `path` (relative to the repository)
// as the walk would: the file itself or any folder on its way matches.
bool excluded(const IgnoreList& globs, const std::string& path) {
  if (globs.empty()) return false;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (match_list(globs, std::string_view(path).substr(0, slash), true) == IgnoreVerdict::Ignore) return true;
  return match_list(globs, path, false) == IgnoreVerdict::Ignore;
}

// The changed units, and what the diff named that the repository lacks.
struct Changed {
  std::vector<Unit> units;
  std::vector<std::string> missing;  // paths of the diff that are no file of the repository
  std::vector<SkippedFile> skipped;
};

// The units of the changed files that at least one added range overlaps, in
// path order and, within a file, in extraction order. Paths resolve against
// the repository; missing, excluded, non-source or unreadable files give
// nothing, and so does anything but a regular file: a diff can add a link
// named like a source file that points at a device such as /dev/zero, which
// would otherwise be read without end.
Changed changed_units(const fs::path& repo, const AddedRanges& added, const IgnoreList& globs,
                      const LoadLimits& limits) {
  Changed out;
  for (const auto& [path, ranges] : added) {
    fs::path file = repo / path;
    std::error_code ec;
    (void)fs::symlink_status(file, ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
      out.missing.push_back(path);
      continue;
    }
    if (!fs::is_regular_file(file, ec) || excluded(globs, path)) continue;
    for (Unit& u : units_from_file(repo, file, limits, out.skipped))
      if (touches(u, ranges)) out.units.push_back(std::move(u));
  }
  return out;
}

// "velmora: 2 of 3 files of the diff are not in REPO: a.py, b.py (check
// --repo and the diff's path prefixes)".
std::string missing_note(const std::vector<std::string>& missing, size_t named, const std::string& repo) {
  if (missing.empty()) return "";
  std::string list;
  for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
  return fmt::format("velmora: {} of {} files of the diff are not in {}: {} (check --repo and the diff's path "
                     "prefixes)\n",
                     missing.size(), named, repo, list);
}

void print_matches(const std::vector<Match>& matches, size_t checked, bool json) {
  std::string out;
  if (json) {
    ojson list = ojson::array();
    for (const Match& m : matches) list.push_back(to_json(m));
    out = pretty_json(list) + "\n";
  } else if (matches.empty()) {
    out = fmt::format("no similar code found ({} new/changed units checked)\n", checked);
  } else {
    for (const Match& m : matches) {
      const auto &q = m.query, &c = m.candidate;
      const auto& s = m.scores;
      out += fmt::format("{}:{} {}  ~  {}:{} {}  combined={} (structure={} name={} callees={})\n", q.file,
                         q.start_line, q.name, c.file, c.start_line, c.name, fixed(s.combined, 2),
                         fixed(s.structural, 2), fixed(s.name, 2), fixed(s.callees, 2));
    }
  }
  std::cout << out;
}

}  // namespace

Outcome run_diff(const DiffArgs& args) {
  if (auto err = check_input_path(args.repo, PathNeed::Folder)) return Outcome::fail(*err);
  auto text = read_diff(args.diff);
  if (!text.is_ok()) return Outcome::fail(text.error);
  const fs::path repo(args.repo);
  IgnoreList globs;
  for (const std::string& g : args.exclude) add_ignore_line(globs, g);
  const AddedRanges added = added_ranges(*text.value);
  Changed changed = changed_units(repo, added, globs, tree_limits(args.tree));
  ProgressLine progress;
  progress_start(progress, args.tree.quiet);
  ProgressCount parsing, searching;
  progress_stage(progress, "parsing files", &parsing);
  LoadedTree tree = load_tree(repo, args.exclude, tree_limits(args.tree), &parsing);
  std::vector<Unit>& units = tree.units;
  if (auto err = apply_embed_args(args.embed, units)) return Outcome::fail(*err);
  if (auto err = apply_embed_args(args.embed, changed.units)) return Outcome::fail(*err);
  Corpus corpus = make_corpus(std::move(units));

  MatchParams params = match_params(args, profile_weights(args.profile, args.embed.embed_floor), 3);
  params.progress = &searching;
  progress_stage(progress, "searching units", &searching);
  auto matches = find_matches(changed.units, corpus, params);
  progress_stop(progress);
  drop_repeated_pairs(matches);
  // A changed file the walk also met is reported once.
  for (SkippedFile& f : changed.skipped)
    if (std::none_of(tree.skipped.begin(), tree.skipped.end(), [&](const SkippedFile& t) { return t.file == f.file; }))
      tree.skipped.push_back(std::move(f));
  std::cerr << missing_note(changed.missing, added.size(), args.repo)
            << skipped_note(tree.skipped, args.tree.max_file_size, args.tree.verbose);
  print_matches(matches, changed.units.size(), args.json);
  if (args.fail_on_found && !matches.empty()) return Outcome::exit_with(1);
  return Outcome::ok();
}

}  // namespace velmora
