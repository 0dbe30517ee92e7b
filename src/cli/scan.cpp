// Placeholder until the command lands.
#include "cli/commands.h"

namespace velmora {

Outcome run_scan(const ScanArgs&) { return Outcome::fail("scan: not built yet"); }

}  // namespace velmora
