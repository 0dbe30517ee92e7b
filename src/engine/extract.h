// Unit extraction: parse one file with tree-sitter and emit its units with all
// their features. Never fails; what cannot be parsed yields fewer units.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "engine/unit.h"

namespace velmora {

// Functions, methods, classes and module-level values, in source order.
// With keep_tokens the units also carry their token streams (for tests and
// diagnostics); otherwise only token_count.
std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src,
                                bool keep_tokens = false);

// One unit of kind "file" covering the whole file, named by the file stem;
// nothing when the parser gives no tree.
std::optional<Unit> extract_file_unit(std::string_view file, Lang lang, std::string_view src,
                                      bool keep_tokens = false);

}  // namespace velmora
