// Placeholder until the command lands.
#include "cli/commands.h"

namespace velmora {

Outcome run_reimpl_eval(const ReimplEvalArgs&) { return Outcome::fail("reimpl-eval: not built yet"); }

}  // namespace velmora
