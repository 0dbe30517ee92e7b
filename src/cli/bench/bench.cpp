// Placeholder until the command lands.
#include "cli/commands.h"

namespace velmora {

Outcome run_bench(const BenchArgs&) { return Outcome::fail("bench: not built yet"); }

}  // namespace velmora
