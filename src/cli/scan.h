// The scan command's four renderings (pairs or duplicate groups, as text or
// JSON) of its result.
#pragma once
#include <string>
#include <vector>

#include "cli/args.h"
#include "match/corpus.h"

namespace velmora {

// The whole standard output of `scan` for the filtered, sorted matches.
std::string render_scan(const ScanArgs& args, size_t units_scanned, const std::vector<Match>& matches);

}  // namespace velmora
