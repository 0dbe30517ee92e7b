// The diff command: reads a unified diff, picks the units its added lines
// touch, and matches only those against every unit of the repository.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "cli/cache_use.h"
#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/progress_line.h"
#include "cli/tree_input.h"
#include "discover/ignore.h"
#include "cli/match_params.h"
#include "match/corpus.h"
#include "discover/diff_reader.h"
#include "report/fragment_report.h"
#include "report/json_forms.h"
#include "report/sarif.h"
#include "report/baseline.h"
#include "discover/repo_path.h"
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
// would otherwise be read without end. A path that leaves the repository
// (absolute, climbing out, through a link) is skipped with one line on
// standard error.
Changed changed_units(const fs::path& repo, const AddedRanges& added, const IgnoreList& globs,
                      const LoadLimits& limits) {
  Changed out;
  for (const auto& [path, ranges] : added) {
    if (RepoPath verdict = classify_repo_path(repo, path); verdict != RepoPath::Inside) {
      std::cerr << "diff: skipped " << escape_controls(lossy_utf8(path)) << ": " << repo_path_reason(verdict) << "\n";
      continue;
    }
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
  for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + escape_controls(lossy_utf8(m));
  return fmt::format("velmora: {} of {} files of the diff are not in {}: {} (check --repo and the diff's path "
                     "prefixes)\n",
                     missing.size(), named, repo, list);
}

// The fragments one of whose regions the added lines touch, that region first.
void keep_added_fragments(std::vector<FragmentPair>& fragments, const std::vector<FileTokens>& streams,
                          const AddedRanges& added) {
  auto touched = [&](const Region& r) {
    auto it = added.find(streams[r.file].file);
    if (it == added.end()) return false;
    for (auto [s, e] : it->second)
      if (r.end_line >= s && e >= r.start_line) return true;
    return false;
  };
  std::erase_if(fragments, [&](FragmentPair& p) {
    if (touched(p.a)) return false;
    if (!touched(p.b)) return true;
    std::swap(p.a, p.b);
    return false;
  });
}

}  // namespace

std::string diff_output(const DiffFindings& found, bool json) {
  const std::vector<Match>& matches = found.matches;
  const std::optional<size_t>& hidden = found.hidden;
  std::string out;
  std::string note = hidden ? fmt::format("{} known pairs hidden by the baseline", *hidden) : "";
  if (json) {
    ojson list = ojson::array();
    for (const Match& m : matches) list.push_back(to_json(m));
    for (const FragmentPair& p : found.fragments) list.push_back(fragment_pair_json(p, found.streams));
    out = pretty_json(list) + "\n";
  } else if (matches.empty() && found.fragments.empty()) {
    out = fmt::format("no similar code found ({} new/changed units checked{})\n", found.checked,
                      hidden ? "; " + note : "");
  } else {
    for (const Match& m : matches) {
      const auto &q = m.query, &c = m.candidate;
      const auto& s = m.scores;
      out += fmt::format("{}:{} {}  ~  {}:{} {}  combined={} (structure={} name={} callees={})\n",
                         quoted_path(q.file), q.start_line, q.name, quoted_path(c.file), c.start_line, c.name, fixed(s.combined, 2),
                         fixed(s.structural, 2), fixed(s.name, 2), fixed(s.callees, 2));
    }
    for (const FragmentPair& p : found.fragments)
      out += fmt::format("fragment {}  ~  {}  {} lines, {} tokens\n", region_place(p.a, found.streams),
                         region_place(p.b, found.streams), p.a.lines, p.tokens);
    if (hidden) out += "(" + note + ")\n";
  }
  return out;
}

Result<DiffFindings> diff_findings(const DiffArgs& args, const std::string& diff, const UnitLoader& load,
                                   ProgressLine* line) {
  using R = Result<DiffFindings>;
  const fs::path repo(args.repo);
  IgnoreList globs;
  for (const std::string& g : args.exclude) add_ignore_line(globs, g);
  const AddedRanges added = added_ranges(diff);
  Changed changed = changed_units(repo, added, globs, tree_limits(args.tree));
  ProgressCount parsing, searching;
  LoadedTree tree;
  {
    ShownStage shown(line, "parsing files", &parsing);
    tree = load(repo, args.exclude, &parsing);
  }
  std::vector<Unit>& units = tree.units;
  mark_test_paths(units, args.test_paths);
  mark_test_paths(changed.units, args.test_paths);
  if (auto err = apply_embed_args(args.embed, units, changed.units)) return R::fail(*err);
  Corpus corpus = make_corpus(std::move(units));

  MatchParams params = match_params(args, profile_weights(args.profile, args.embed.embed_floor), 3);
  params.progress = &searching;
  std::vector<Match> matches;
  {
    ShownStage shown(line, "searching units", &searching);
    matches = find_matches(changed.units, corpus, params);
  }
  drop_repeated_pairs(matches);
  std::vector<FragmentPair> fragments;
  if (args.fragments.on) {
    fragments = unexplained_fragments(args.fragments, tree.streams, matches);
    keep_added_fragments(fragments, tree.streams, added);
  }
  // A changed file the walk also met is reported once.
  for (SkippedFile& f : changed.skipped)
    if (std::none_of(tree.skipped.begin(), tree.skipped.end(), [&](const SkippedFile& t) { return t.file == f.file; }))
      tree.skipped.push_back(std::move(f));
  std::string notes = missing_note(changed.missing, added.size(), args.repo) +
                      skipped_note(tree.skipped, args.tree.max_file_size, args.tree.verbose);

  // The changed units are corpus units too (same file and first line), so
  // the corpus's identities cover both sides of every match.
  std::optional<IdentityIndex> ids;
  if (args.baseline || args.sarif) ids = index_identities(corpus.units);
  std::optional<size_t> hidden;
  if (args.baseline) {
    auto known = read_baseline(*args.baseline);
    if (!known.is_ok()) return R::fail(known.error);
    hidden = drop_known_pairs(matches, *known.value, *ids);
  }
  return R::ok(DiffFindings{std::move(matches), changed.units.size(), hidden, std::move(ids), std::move(notes),
                            std::move(tree.streams), std::move(fragments)});
}

Outcome run_diff(const DiffArgs& args) {
  if (auto err = check_input_path(args.repo, PathNeed::Folder)) return Outcome::fail(*err);
  auto text = read_diff(args.diff);
  if (!text.is_ok()) return Outcome::fail(text.error);
  auto found = find_with_cache(args.tree, args.fragments, [&](const UnitLoader& load, ProgressLine* line) {
    return diff_findings(args, *text.value, load, line);
  });
  if (!found.is_ok()) return Outcome::fail(found.error);
  std::cerr << found.value->notes;
  const DiffFindings& f = *found.value;
  if (args.sarif && args.fragments.on) std::cout << sarif_for_matches(f.matches, *f.ids, f.fragments, f.streams);
  else if (args.sarif) std::cout << sarif_for_matches(f.matches, *f.ids);
  else std::cout << diff_output(f, args.json);
  if (args.fail_on_found && !(f.matches.empty() && f.fragments.empty())) return Outcome::exit_with(1);
  return Outcome::ok();
}

}  // namespace velmora
