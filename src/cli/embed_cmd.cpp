// Placeholder until the embedding client lands.
#include "cli/embed_cmd.h"

#include "cli/commands.h"

namespace velmora {

std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>&) {
  if (!args.embeddings) return std::nullopt;
  return Error{"--embeddings: not built yet", {}};
}

Outcome run_embed_test(const EmbedTestArgs&) { return Outcome::fail("embed-test: not built yet"); }

}  // namespace velmora
