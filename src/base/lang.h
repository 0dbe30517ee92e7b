// The language of a source file, chosen from its extension alone, and the
// set of languages a command reads (`--lang`).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

// JavaScript comes last so that the ids of the older languages stay put.
enum class Lang : uint8_t { Python, TypeScript, Tsx, JavaScript };
constexpr size_t kLangCount = 4;

// "py" → Python; "ts", "mts", "cts" → TypeScript; "tsx" → Tsx; "js", "jsx",
// "mjs", "cjs" → JavaScript (its grammar parses JSX); compared
// case-sensitively; anything else (or a non-UTF-8 extension) is no language.
std::optional<Lang> lang_from_path(const std::filesystem::path& path);

// Python against the TypeScript family (TypeScript, TSX, JavaScript): the two
// families never match each other.
inline bool same_family(Lang a, Lang b) { return (a == Lang::Python) == (b == Lang::Python); }

// "python" or "typescript", as the evaluation reports group languages.
inline std::string_view family_label(Lang l) { return l == Lang::Python ? "python" : "typescript"; }

// The languages a walk yields, one bit per Lang. The user names "python",
// "typescript" (both .ts and .tsx) and "javascript"; JavaScript is opt-in.
using LangSet = uint8_t;
constexpr LangSet lang_bit(Lang l) { return static_cast<LangSet>(1u << static_cast<unsigned>(l)); }
constexpr LangSet kDefaultLangs = lang_bit(Lang::Python) | lang_bit(Lang::TypeScript) | lang_bit(Lang::Tsx);
inline bool has_lang(LangSet set, Lang l) { return (set & lang_bit(l)) != 0; }

// The language of `path` when it is in `set`, else nothing.
std::optional<Lang> lang_in(const std::filesystem::path& path, LangSet set);

// A comma-separated list of language names ("python,typescript,javascript");
// nothing when a name is unknown or the list has an empty item.
std::optional<LangSet> parse_lang_list(std::string_view list);

}  // namespace velmora
