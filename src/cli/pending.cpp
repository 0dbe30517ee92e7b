// Commands whose bodies are still to come answer with a clear error.
#include "cli/commands.h"

namespace velmora {

static Outcome not_built(const char* name) { return Outcome::fail(std::string(name) + ": not built yet"); }

Outcome run_scan(const ScanArgs&) { return not_built("scan"); }
Outcome run_diff(const DiffArgs&) { return not_built("diff"); }
Outcome run_review(const ReviewArgs&) { return not_built("review"); }
Outcome run_embed_test(const EmbedTestArgs&) { return not_built("embed-test"); }
Outcome run_reimpl_eval(const ReimplEvalArgs&) { return not_built("reimpl-eval"); }
Outcome run_bench(const BenchArgs&) { return not_built("bench"); }

}  // namespace velmora
