// The program's version, as `--version` and machine-readable reports give it.
#pragma once

namespace velmora {

inline constexpr const char* kVersionNumber = "0.1.0";

}  // namespace velmora
