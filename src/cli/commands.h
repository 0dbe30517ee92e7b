// The command bodies, one per subcommand. Each prints its own output to
// standard output and returns an Outcome; only main prints errors.
#pragma once
#include "cli/args.h"

namespace velmora {

Outcome run_units(const UnitsArgs& args);
Outcome run_show(const ShowArgs& args);
Outcome run_scan(const ScanArgs& args);
Outcome run_diff(const DiffArgs& args);
Outcome run_review(const ReviewArgs& args);
Outcome run_embed_test(const EmbedTestArgs& args);
Outcome run_reimpl_eval(const ReimplEvalArgs& args);
Outcome run_bench(const BenchArgs& args);

}  // namespace velmora
