// The language of a source file, chosen from its extension alone.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

enum class Lang : uint8_t { Python, TypeScript, Tsx };

// "py" → Python; "ts", "mts", "cts" → TypeScript; "tsx" → Tsx; compared
// case-sensitively; anything else (or a non-UTF-8 extension) is no language.
std::optional<Lang> lang_from_path(const std::filesystem::path& path);

// Python against TypeScript/TSX: the two families never match each other.
inline bool same_family(Lang a, Lang b) { return (a == Lang::Python) == (b == Lang::Python); }

// "python" or "typescript", as the evaluation reports group languages.
inline std::string_view family_label(Lang l) { return l == Lang::Python ? "python" : "typescript"; }

}  // namespace velmora
