// The normalised token stream of a whole file, for the token-window pass
// (match/fragments.h). It is the unit stream's normalisation (identifiers,
// numbers and strings as placeholders, comments, logging and docstrings
// gone, the same rewrites) run over the whole file, so that code no unit
// covers (type aliases, interfaces, enums, anonymous callbacks, module-level
// statements) is in it too. Unlike a unit's stream it keeps type annotations
// and declarations, which are all an interface or a type alias is made of.
// Import statements are breaks: a list of imports is not copied logic.
//
// Tokens are codes (a hash of the token's text, never kBreak); a break never
// equals anything, itself included, so no match runs across it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr uint32_t kBreak = 0;

struct FileTokens {
  std::string file;              // display name, as the file's units have it
  std::vector<uint32_t> tokens;  // token codes
  std::vector<uint32_t> lines;   // 1-based line of each token
};

// The code of a token text: FNV-1a, never kBreak.
uint32_t token_code(std::string_view text);

}  // namespace velmora
