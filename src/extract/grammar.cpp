/*
 * Builds, once per process, one sorted table of the symbol names of the four tree-sitter grammars,
 * so that a kind id is simply a name's position in that table. kinds() constructs the table lazily
 * as a function-local static. kind_id maps a grammar's symbol number through that language's
 * table, and kind_name maps an id back to its text.
 */
#include "extract/grammar.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_javascript(void);
}

namespace velmora {

const TSLanguage* language_of(Lang lang) {
  switch (lang) {
    case Lang::Python: return tree_sitter_python();
    case Lang::TypeScript: return tree_sitter_typescript();
    case Lang::Tsx: return tree_sitter_tsx();
    case Lang::JavaScript: return tree_sitter_javascript();
  }
  return nullptr;
}

namespace {

struct KindTable {
  std::vector<std::string> names;       // by id, sorted
  // Indexed by static_cast<int>(Lang), so the Lang values must run from 0 to kLangCount - 1.
  std::vector<KindId> by_symbol[kLangCount];     // per language, symbol → id
  KindId error = kNoKind;               // error nodes carry a symbol outside every grammar

  KindTable() {
    const Lang langs[kLangCount] = {Lang::Python, Lang::TypeScript, Lang::Tsx, Lang::JavaScript};
    for (Lang l : langs) {
      const TSLanguage* tl = language_of(l);
      uint32_t n = ts_language_symbol_count(tl);
      for (uint32_t s = 0; s < n; ++s) names.emplace_back(ts_language_symbol_name(tl, static_cast<TSSymbol>(s)));
    }
    names.emplace_back("ERROR");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Every name was inserted above, so lower_bound always lands on the exact name, and symbols
    // with equal names in two grammars get the same id.
    for (Lang l : langs) {
      const TSLanguage* tl = language_of(l);
      uint32_t n = ts_language_symbol_count(tl);
      auto& table = by_symbol[static_cast<int>(l)];
      table.resize(n);
      for (uint32_t s = 0; s < n; ++s) {
        std::string_view name = ts_language_symbol_name(tl, static_cast<TSSymbol>(s));
        auto it = std::lower_bound(names.begin(), names.end(), name);
        table[s] = static_cast<KindId>(it - names.begin());
      }
    }
    error = static_cast<KindId>(std::lower_bound(names.begin(), names.end(), "ERROR") - names.begin());
  }
};

const KindTable& kinds() {
  static const KindTable table;
  return table;
}

}  // namespace

KindId kind_id(Lang lang, TSSymbol sym) {
  // Tree-sitter gives error nodes the symbol (TSSymbol)-1, which no per-language table covers.
  if (sym == static_cast<TSSymbol>(-1)) return kinds().error;
  const auto& t = kinds().by_symbol[static_cast<int>(lang)];
  return sym < t.size() ? t[sym] : kNoKind;
}

std::string_view kind_name(KindId id) {
  const auto& n = kinds().names;
  return id < n.size() ? std::string_view(n[id]) : std::string_view();
}

}  // namespace velmora
