// Placeholder until the command lands.
#include "cli/commands.h"

namespace velmora {

Outcome run_review(const ReviewArgs&) { return Outcome::fail("review: not built yet"); }

}  // namespace velmora
