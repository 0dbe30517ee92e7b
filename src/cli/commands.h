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

#include "cli/args.h"
#include "cli/review.h"
#include "match/corpus.h"
#include "report/baseline.h"

namespace velmora {

// The units of one folder (root, exclude globs), as `load_units_with` gives them.
using UnitLoader =
    std::function<std::vector<Unit>(const std::filesystem::path&, const std::vector<std::string>&)>;
UnitLoader fresh_loader();

Outcome run_units(const UnitsArgs& args);
Outcome run_show(const ShowArgs& args);
Outcome run_scan(const ScanArgs& args);
Outcome run_diff(const DiffArgs& args);
Outcome run_review(const ReviewArgs& args);
Outcome run_embed_test(const EmbedTestArgs& args);
Outcome run_reimpl_eval(const ReimplEvalArgs& args);
Outcome run_bench(const BenchArgs& args);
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
};
Result<DiffFindings> diff_findings(const DiffArgs& args, const std::string& diff, const UnitLoader& load);
std::string diff_output(const DiffFindings& found, bool json);

// `scan`: the filtered, sorted pairs of one or more folders.
struct ScanFindings {
  size_t units_scanned = 0;
  std::vector<Match> matches;
  std::optional<size_t> hidden;        // pairs a baseline left out, with --baseline
  std::optional<IdentityIndex> ids;    // with a baseline or --sarif
};
Result<ScanFindings> scan_findings(const ScanArgs& args, const UnitLoader& load);

// `review`: loaded units with the shown-name → disk-path map, ranked groups,
// and the options the page is rendered with.
struct ReviewResult {
  review::Ranked ranked;
  review::FileMap files;
  review::Options options;
  std::string root;  // what the members' files are relative to (absolute)
};
Result<ReviewResult> review_result(const ReviewArgs& args, const UnitLoader& load);

}  // namespace velmora
