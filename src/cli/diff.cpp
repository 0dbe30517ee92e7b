// Placeholder until the command lands.
#include "cli/commands.h"

namespace velmora {

Outcome run_diff(const DiffArgs&) { return Outcome::fail("diff: not built yet"); }

}  // namespace velmora
