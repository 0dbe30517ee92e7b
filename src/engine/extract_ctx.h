// The per-file extraction context shared by the extraction walk (extract.cpp),
// token normalisation (tokens.cpp), statements (statements.cpp) and feature
// sets (features.cpp), plus the per-grammar lookup tables they decide on.
//
// Every walk over the syntax tree here runs on an explicit stack of work items
// (never on the call stack), so a file of 100,000 nested brackets is handled
// in full. Children are listed with one reused TSTreeCursor: indexing children
// with ts_node_child is linear per call in tree-sitter.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "engine/grammar.h"
#include "engine/unit.h"

namespace velmora {

// The node kinds the rules name. A node's tag depends on its kind text only
// (named or anonymous alike), exactly like a comparison of kind names.
#define VELMORA_SYNTAX_KINDS(X)                                                                      \
  X(abstract_class_declaration) X(arrow_function) X(assignment) X(asserts_annotation) X(attribute)  \
  X(augmented_assignment) X(augmented_assignment_expression) X(block) X(call) X(call_expression)     \
  X(class_declaration) X(class_definition) X(comment) X(concatenated_string) X(debugger_statement)   \
  X(decorator) X(dictionary) X(dictionary_comprehension) X(ellipsis) X(export_statement)             \
  X(expression_statement) X(float) X(for_in_clause) X(function) X(function_declaration)              \
  X(function_definition) X(function_expression) X(generator_expression)                              \
  X(generator_function_declaration) X(identifier) X(if_clause) X(integer) X(lexical_declaration)     \
  X(list) X(list_comprehension) X(member_expression) X(method_definition) X(module)                  \
  X(new_expression) X(number) X(object) X(pass_statement) X(private_property_identifier)            \
  X(program) X(property_identifier) X(property_signature) X(public_field_definition)                \
  X(return_statement) X(set) X(set_comprehension) X(shorthand_property_identifier)                  \
  X(shorthand_property_identifier_pattern) X(statement_block) X(string) X(string_literal)           \
  X(template_string) X(type) X(type_annotation) X(type_arguments) X(type_identifier)                \
  X(type_parameter) X(type_parameters) X(type_predicate_annotation) X(variable_declarator)

enum class K : uint8_t {
  other,
#define VELMORA_ENUM(k) k##_,
  VELMORA_SYNTAX_KINDS(VELMORA_ENUM)
#undef VELMORA_ENUM
};

// Lookup tables of one grammar, built once per process. They are indexed by
// `slot(symbol)`: the grammar's symbols, then one slot for error nodes (whose
// symbol is outside the grammar's range).
struct Syntax {
  std::vector<K> tag;                    // the rules' name for the kind
  std::vector<std::string_view> leaf;    // the token of a leaf of that kind
  std::vector<KindId> kind;              // id of the kind name
  size_t slot(TSSymbol sym) const { return sym < tag.size() - 1 ? sym : tag.size() - 1; }
  KindId if_statement = kNoKind, for_statement = kNoKind;
  TSFieldId name = 0, body = 0, left = 0, right = 0, value = 0, op = 0, function = 0, object = 0,
            attribute = 0, property = 0, key = 0, argument = 0, condition = 0;
};
const Syntax& syntax_of(Lang lang);

using Tokens = std::vector<std::string_view>;

// Statement forms of one unit, flat: form j is items[ends[j-1] .. ends[j]),
// statement s is forms 2s (exact) and 2s+1 (shape). `joined` keeps the few
// non-static texts (the shape of an expression-bodied arrow function).
struct StmtList {
  Tokens items;
  std::vector<uint32_t> ends;
  std::deque<std::string> joined;
  void clear() {
    items.clear();
    ends.clear();
    joined.clear();
  }
  void end_form() { ends.push_back(static_cast<uint32_t>(items.size())); }
  size_t size() const { return ends.size() / 2; }
};

// The accumulator of one unit's feature sets; kinds are counted densely by id.
struct Features {
  std::vector<uint32_t> kind_counts;  // by KindId, zero when untouched
  std::vector<KindId> touched;
  std::vector<std::string> literals, api, callees;
  void count(KindId id);
  void clear();
};

// A unit found by classify: its name, kind and node.
struct Found {
  std::string name;
  std::string_view kind;
  TSNode node;
};

// The kinds of a node's three nearest ancestors (K::other above the root).
struct Ancestry {
  K parent = K::other, grand = K::other, great = K::other;
};

struct Ctx {
  std::string_view file;
  std::string_view src;
  std::vector<Unit>* out;
  Lang lang;
  const Syntax& syn;
  bool keep_tokens = false;
  bool test_path = false;  // the file's path makes every unit a test
  TSTreeCursor cursor;

  Ctx(std::string_view file, std::string_view src, std::vector<Unit>* out, Lang lang, TSNode root);
  ~Ctx();
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  K tag(TSNode n) const { return syn.tag[syn.slot(ts_node_symbol(n))]; }
  std::string_view leaf(TSNode n) const { return syn.leaf[syn.slot(ts_node_symbol(n))]; }
  KindId kind_of(TSNode n) const { return syn.kind[syn.slot(ts_node_symbol(n))]; }
  bool python() const { return lang == Lang::Python; }
  TSNode field(TSNode n, TSFieldId f) const { return ts_node_child_by_field_id(n, f); }
  // The children of `n` in order (cursor based), replacing the contents of `kids`.
  void children(TSNode n, std::vector<TSNode>& kids);
  // The first child of `n` for which `pred` holds, or a null node.
  template <class P>
  TSNode first_child_where(TSNode n, P pred) {
    ts_tree_cursor_reset(&cursor, n);
    if (!ts_tree_cursor_goto_first_child(&cursor)) return TSNode{};
    do {
      TSNode c = ts_tree_cursor_current_node(&cursor);
      if (pred(c)) return c;
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
    return TSNode{};
  }
  // The node's source text; empty when its bytes are not valid UTF-8.
  std::string_view text(TSNode n) const;

  // Extraction walk (extract.cpp).
  void walk(TSNode root);
  std::optional<Found> classify(TSNode node, const Ancestry& anc);
  void emit(std::string_view kind, std::string name, TSNode node);

  // Token normalisation (tokens.cpp).
  bool is_ignored(TSNode node);
  void norm_tokens(TSNode node, Tokens& out, bool skip_blocks);
  std::optional<TSNode> temp_return(TSNode first, TSNode second);
  void comprehension_tokens(TSNode node, Tokens& out);
  void for_header(TSNode clause, Tokens& out);
  void if_header(TSNode clause, Tokens& out);
  void append_stmt(K kind, TSNode body, Tokens& out);

  // Statements (statements.cpp).
  void statements(TSNode node, StmtList& out);
  bool comprehension_stmts(TSNode node, StmtList& out);
  void shape_of(TSNode node, Tokens& out, size_t limit = 4);

  // Feature sets (features.cpp).
  void collect_features(TSNode node, Features& f);
  std::optional<std::string_view> callee_name(TSNode fn);

  // Scratch, reused across units so that steady-state extraction allocates
  // only what the Unit keeps.
  struct TokItem {
    TSNode node;           // null: a literal token
    std::string_view tok;  // the literal token
    bool skip_blocks;
  };
  std::vector<TokItem> tok_stack;
  struct StmtTask {
    TSNode node;
    TSNode value;  // the returned value of a temporary-then-return pair
    uint8_t act;
  };
  std::vector<StmtTask> stmt_stack;
  std::vector<TSNode> kids;
  Tokens tokens;
  StmtList stmts;
  Features features;

  // Token walk internals (tokens.cpp).
  void expand_tokens(TSNode node, bool skip, Tokens& out);
  void push_comprehension(TSNode node);
  void push_for_header(TSNode clause);
  void push_if_header(TSNode clause);
  void push_append_stmt(K kind, TSNode body);
  void run_tokens(size_t base, Tokens& out);
  void push_tok(std::string_view t) { tok_stack.push_back({TSNode{}, t, false}); }
  void push_node(TSNode n, bool skip) { tok_stack.push_back({n, {}, skip}); }
  // Runs `push` (which pushes items in source order) and drains them into `out`.
  template <class F>
  void run_pushed(Tokens& out, F push) {
    size_t base = tok_stack.size();
    push();
    std::reverse(tok_stack.begin() + static_cast<std::ptrdiff_t>(base), tok_stack.end());
    run_tokens(base, out);
  }
};

// The token of a leaf of kind `kind` (keyword and operator spellings of the
// two languages mapped to one form).
std::string_view norm_leaf(std::string_view kind);

// A `const`/`let` declaration at the top of the program, bare or exported
// (given the declarator's ancestry).
bool is_module_level(const Ancestry& anc);

}  // namespace velmora
