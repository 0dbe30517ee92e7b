// The scan command's four renderings (pairs or duplicate groups, as text or
// JSON) of its result.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"

namespace velmora {

// The whole standard output of `scan` for its findings: the filtered, sorted
// matches, the number of pairs a baseline hid, and (for SARIF) the identities.
std::string render_scan(const ScanArgs& args, const ScanFindings& found);

}  // namespace velmora
