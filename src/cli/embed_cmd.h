// The embedding options as the commands apply them to their units.
#pragma once
#include <optional>
#include <vector>

#include "cli/args.h"
#include "extract/unit.h"

namespace velmora {

// Does nothing unless --embeddings is set; otherwise embeds the unit names
// (through the cache file and the service) and prints the status line on
// standard error. An error ends the calling command.
std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>& units);

}  // namespace velmora
