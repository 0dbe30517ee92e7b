// The command bodies, one per subcommand. Each prints its own output to
// standard output and returns an Outcome; only main prints errors.
#pragma once
#include "base/progress.h"
#include "cli/args.h"

namespace velmora {

Outcome run_units(const UnitsArgs& args);
Outcome run_show(const ShowArgs& args);
Outcome run_scan(const ScanArgs& args);
Outcome run_diff(const DiffArgs& args);
Outcome run_review(const ReviewArgs& args);
Outcome run_embed_test(const EmbedTestArgs& args);
// The evaluation commands count their stages in `progress` (when given).
Outcome run_reimpl_eval(const ReimplEvalArgs& args, ProgressCount* progress = nullptr);
Outcome run_bench(const BenchArgs& args, ProgressCount* progress = nullptr);

}  // namespace velmora
