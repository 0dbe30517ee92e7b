// Mechanical source mutations for the robustness report: each operator parses
// a Python, TypeScript or TSX text, computes a list of byte-range edits and
// splices them into a copy. Pure and deterministic; never fails (text without
// a tree comes back unchanged, overlapping edits are dropped).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "base/lang.h"

namespace velmora {

// One replacement: bytes [start, end) of the source become `replacement`
// (start == end is a pure insertion). Offsets are tree-sitter byte offsets.
struct Edit {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string replacement;
};

// The mutation kinds, in the row order of the robustness report.
enum class Mutation : uint8_t {
  RenameAll,
  SwapStatements,
  TempVariable,
  AddLogging,
  AddDeadCode,
  LoopToComprehension,
  Combined,
};

constexpr std::array<Mutation, 7> kAllMutations = {
    Mutation::RenameAll,   Mutation::SwapStatements,      Mutation::TempVariable, Mutation::AddLogging,
    Mutation::AddDeadCode, Mutation::LoopToComprehension, Mutation::Combined};

// "rename-all", "swap-statements", ... as the report prints them.
std::string_view mutation_label(Mutation m);

// An edit generator: (language, root of the parsed tree, source) → edits.
using EditGenerator = std::vector<Edit> (*)(Lang, TSNode, std::string_view);

std::string apply(Mutation m, Lang lang, std::string_view source);
std::string apply_one(EditGenerator gen, Lang lang, std::string_view source);

std::vector<Edit> rename_edits(Lang lang, TSNode root, std::string_view src);
std::vector<Edit> swap_edits(Lang lang, TSNode root, std::string_view src);
std::vector<Edit> temp_edits(Lang lang, TSNode root, std::string_view src);
std::vector<Edit> logging_edits(Lang lang, TSNode root, std::string_view src);
std::vector<Edit> dead_code_edits(Lang lang, TSNode root, std::string_view src);
std::vector<Edit> loop_to_comprehension_edits(Lang lang, TSNode root, std::string_view src);

// Node helpers shared by the generators. Every whole-tree walk is iterative,
// so deeply nested input (100,000 brackets) cannot exhaust the stack.

// Pre-order over `node` and all its descendants, named and anonymous.
void walk(TSNode node, const std::function<void(TSNode)>& visitor);
// Named children in order, comments left out.
std::vector<TSNode> statements(TSNode node);
std::string_view text(TSNode node, std::string_view src);
// Only spaces and tabs between the start of the node's line and the node.
bool starts_line(TSNode node, std::string_view src);
// `stmt`, a newline and the node's indentation (as spaces) inserted before the
// node; nothing when the node is not first on its line.
std::optional<Edit> insert_before(TSNode node, std::string_view src, std::string_view stmt);
// The block bodies of every function, method and function expression, pre-order.
std::vector<TSNode> function_bodies(TSNode root, Lang lang);
// Texts of every identifier and property_identifier in the subtree, sorted, unique.
std::vector<std::string_view> idents_of(TSNode node, std::string_view src);
// Identifiers bound by a target pattern (identifier, list/tuple patterns).
void collect_pattern_idents(TSNode node, std::vector<TSNode>& out);
// The first statement of a body, Python docstrings skipped.
std::optional<TSNode> first_statement(TSNode body, Lang lang);

}  // namespace velmora
