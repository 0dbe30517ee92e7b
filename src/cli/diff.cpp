// The diff command: reads a unified diff, picks the units its added lines
// touch, and matches only those against every unit of the repository.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "cli/commands.h"
#include "cli/embed_cmd.h"
#include "cli/match_params.h"
#include "match/corpus.h"
#include "discover/diff_reader.h"
#include "discover/repo_path.h"
#include "report/json_forms.h"
#include "extract/loading.h"
#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// All of standard input, which must be UTF-8 text.
Result<std::string> read_stdin_utf8() {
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
  if (!is_valid_utf8(data)) return Result<std::string>::fail({"stream did not contain valid UTF-8", {}});
  return Result<std::string>::ok(std::move(data));
}

Result<std::string> read_diff(const std::string& source) {
  if (source == "-") return read_stdin_utf8();
  auto r = read_file_utf8(source, Fifo::Follow);
  if (!r.is_ok()) return Result<std::string>::fail({"reading " + source, r.error.causes});
  return r;
}

bool touches(const Unit& u, const std::vector<LineRange>& ranges) {
  for (auto [s, e] : ranges)
    if (u.end_line >= s && e >= u.start_line) return true;
  return false;
}

// The units of the changed files that at least one added range overlaps, in
// path order and, within a file, in extraction order. Paths resolve against
// the repository; missing, non-source or unreadable files give nothing, and
// so does anything but a regular file: a diff can add a link named like a
// source file that points at a device such as /dev/zero, which would
// otherwise be read without end. A path that leaves the repository (absolute,
// climbing out, through a link) is skipped with one line on standard error.
std::vector<Unit> changed_units(const fs::path& repo, const AddedRanges& added, LangSet langs) {
  std::vector<Unit> out;
  for (const auto& [path, ranges] : added) {
    if (RepoPath verdict = classify_repo_path(repo, path); verdict != RepoPath::Inside) {
      std::cerr << "diff: skipped " << escape_controls(lossy_utf8(path)) << ": " << repo_path_reason(verdict) << "\n";
      continue;
    }
    fs::path file = repo / path;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    for (Unit& u : units_from_file(repo, file, langs))
      if (touches(u, ranges)) out.push_back(std::move(u));
  }
  return out;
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
      out += fmt::format("{}:{} {}  ~  {}:{} {}  combined={} (structure={} name={} callees={})\n",
                         quoted_path(q.file), q.start_line, q.name, quoted_path(c.file), c.start_line, c.name, fixed(s.combined, 2),
                         fixed(s.structural, 2), fixed(s.name, 2), fixed(s.callees, 2));
    }
  }
  std::cout << out;
}

}  // namespace

Outcome run_diff(const DiffArgs& args) {
  auto text = read_diff(args.diff);
  if (!text.is_ok()) return Outcome::fail(text.error);
  const fs::path repo(args.repo);
  std::vector<Unit> changed = changed_units(repo, added_ranges(*text.value), args.langs);
  std::vector<Unit> units = load_units(repo, args.langs);
  if (auto err = apply_embed_args(args.embed, units, changed)) return Outcome::fail(*err);
  Corpus corpus = make_corpus(std::move(units));

  const MatchParams params = match_params(args, profile_weights(args.profile, args.embed.embed_floor), 3);
  auto matches = find_matches(changed, corpus, params);
  drop_repeated_pairs(matches);
  print_matches(matches, changed.size(), args.json);
  return Outcome::ok();
}

}  // namespace velmora
