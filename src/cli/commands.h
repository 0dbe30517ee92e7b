// The command bodies, one per subcommand. Each prints its own output to
// standard output and returns an Outcome; only main prints errors.
//
// The commands that the MCP server also offers are split in two: a function
// that computes the result (and never prints) and the `run_*` body that prints
// it. Loading goes through a `UnitLoader`, so the server can keep units in
// memory between calls while the command line loads afresh.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "cli/args.h"
#include "cli/cache_use.h"
#include "cli/progress_line.h"
#include "cli/review.h"
#include "cli/tree_input.h"
#include "extract/loading.h"
#include "match/corpus.h"
#include "match/fragments.h"
#include "report/baseline.h"

namespace velmora {

// The units of one folder (root, exclude globs) and the files that gave none,
// as `load_tree` gives them; parsed files are counted in the last argument
// when one is given.
using UnitLoader = std::function<LoadedTree(const std::filesystem::path&, const std::vector<std::string>&,
                                            ProgressCount*)>;
UnitLoader fresh_loader(const LoadLimits& limits, UnitCache* cache = nullptr);

// How a tree command of the command line runs `find(loader, line)`: with the
// unit cache of `tree` open, the progress line shown meanwhile and gone
// afterwards, then the cache's warning, if any, on standard error.
template <class F>
auto find_with_cache(const TreeArgs& tree, const FragmentArgs& fragments, F find) {
  CacheUse cache = open_cache(tree.cache);
  ProgressLine progress;
  progress_start(progress, tree.quiet);
  auto found = find(fresh_loader(tree_limits(tree, fragments), cache.get()), &progress);
  progress_stop(progress);
  warn_cache(cache);
  return found;
}

Outcome run_units(const UnitsArgs& args);
Outcome run_show(const ShowArgs& args);
Outcome run_scan(const ScanArgs& args);
Outcome run_diff(const DiffArgs& args);
Outcome run_review(const ReviewArgs& args);
Outcome run_embed_test(const EmbedTestArgs& args);
Outcome run_mcp(const McpArgs& args);

// `units`: one line per unit.
std::string units_text(const std::vector<Unit>& units);

// `show`: the numbered lines of a `path:START-END` location.
Result<std::string> show_text(const std::string& spec);

// `diff`: the matches of the units a diff's added lines touch.
struct DiffFindings {
  std::vector<Match> matches;
  size_t checked = 0;                  // new or changed units
  std::optional<size_t> hidden;        // pairs a baseline left out, with --baseline
  std::optional<IdentityIndex> ids;    // with --baseline or --sarif
  std::string notes;                   // for standard error: diff paths not found, files skipped
  std::vector<FileTokens> streams = {};      // with --fragments: every file's tokens
  std::vector<FragmentPair> fragments = {};  // with --fragments: added regions that copy others
};
// `line` (when given) shows the parsing and searching stages.
Result<DiffFindings> diff_findings(const DiffArgs& args, const std::string& diff, const UnitLoader& load,
                                   ProgressLine* line = nullptr);
std::string diff_output(const DiffFindings& found, bool json);

// The fragment pass of a command: fragments of at least `args.min_lines`
// lines that no pair of `matches` explains.
std::vector<FragmentPair> unexplained_fragments(const FragmentArgs& args, const std::vector<FileTokens>& streams,
                                                const std::vector<Match>& matches);

// `scan`: the filtered, sorted pairs of one or more folders.
struct ScanFindings {
  size_t units_scanned = 0;
  std::vector<Match> matches;
  std::optional<size_t> hidden;        // pairs a baseline left out, with --baseline
  std::optional<IdentityIndex> ids;    // with a baseline or --sarif
  std::string notes;                   // for standard error: files skipped
  std::vector<FileTokens> streams = {};      // with --fragments: every file's tokens
  std::vector<FragmentPair> fragments = {};  // with --fragments: regions no unit pair explains
};
Result<ScanFindings> scan_findings(const ScanArgs& args, const UnitLoader& load, ProgressLine* line = nullptr);

// `review`: loaded units with the shown-name → disk-path map, ranked groups,
// and the options the page is rendered with.
struct ReviewResult {
  review::Ranked ranked;
  review::FileMap files;
  review::Options options;
  std::string root;  // what the members' files are relative to (absolute)
  std::string notes;  // for standard error: files skipped
};
Result<ReviewResult> review_result(const ReviewArgs& args, const UnitLoader& load, ProgressLine* line = nullptr);
// The evaluation commands count their stages in `progress` (when given).
Outcome run_reimpl_eval(const ReimplEvalArgs& args, ProgressCount* progress = nullptr);
Outcome run_bench(const BenchArgs& args, ProgressCount* progress = nullptr);

}  // namespace velmora
