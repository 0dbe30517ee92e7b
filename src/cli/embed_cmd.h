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
// Cache warnings (a foreign, damaged or unwritable file) go to standard
// error too, and do not end the command.
std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>& units);
// The same for two lists through one cache: the corpus, then the changed units.
std::optional<Error> apply_embed_args(const EmbedArgs& args, std::vector<Unit>& units, std::vector<Unit>& more);

}  // namespace velmora
