// Placeholder until the mutation report lands.
#include "cli/bench/bench.h"

namespace velmora {

std::optional<Error> mutation_report(const std::filesystem::path&, const std::vector<ModelSet>&,
                                     const std::vector<Comparison>&, uint64_t) {
  return Error{"bench --mutations: not built yet", {}};
}

}  // namespace velmora
