// The tree-sitter grammars and a global table of node kind names.
//
// Kind ids: every named-node kind of the four grammars gets a small id, and
// the ids are assigned in byte-wise order of the kind names, so a list sorted
// by id is also sorted by name. Units store their kind counts by id; the same
// name in two grammars (TypeScript and TSX share most) has the same id.
#pragma once
#include <cstdint>
#include <string_view>

#include <tree_sitter/api.h>

#include "base/lang.h"

namespace velmora {

const TSLanguage* language_of(Lang lang);

using KindId = uint16_t;
constexpr KindId kNoKind = 0xFFFF;

// The id of the kind of symbol `sym` (as ts_node_symbol gives it) in `lang`.
KindId kind_id(Lang lang, TSSymbol sym);
std::string_view kind_name(KindId id);

}  // namespace velmora
