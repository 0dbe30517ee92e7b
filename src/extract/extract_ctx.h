// The per-file extraction context shared by the extraction walk (extract.cpp),
// token normalisation (tokens.cpp), statements (statements.cpp) and feature
// sets (features.cpp), plus the per-grammar lookup tables they decide on.
//
// The tree is flattened once per file into a pre-order array (one walk over
// the subtrees; indexing children with ts_node_child is linear per call in
// tree-sitter).
// Every walk over it is a loop over that array or runs on an explicit stack of
// work items, never on the call stack, so a file of 100,000 nested brackets
// is handled in full.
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

#include "extract/file_tokens.h"
#include "extract/fingerprint.h"
#include "extract/grammar.h"
#include "extract/unit.h"

namespace velmora {

// The node kinds the rules name. A node's tag depends on its kind text only
// (named or anonymous alike), exactly like a comparison of kind names, with
// one exception for the JavaScript grammar.
// Kinds of this table that differ between the TypeScript/TSX and JavaScript
// grammars:
//   public_field_definition (name in field `name`) is JavaScript's
//     field_definition (name in field `property`): build_syntax tags it so and
//     `Syntax::field_name` holds the field;
//   abstract_class_declaration, asserts_annotation, module (namespace),
//   property_signature, type, type_annotation, type_arguments,
//   type_identifier, type_parameter, type_parameters, type_predicate_annotation
//     are TypeScript-only, with no JavaScript counterpart: the rules naming
//     them never fire on JavaScript, just as JavaScript code has no types.
#define VELMORA_SYNTAX_KINDS(X)                                                                      \
  X(abstract_class_declaration) X(arrow_function) X(assignment) X(asserts_annotation) X(attribute)  \
  X(assignment_expression) X(augmented_assignment) X(augmented_assignment_expression) X(block) X(call) X(call_expression)     \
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

enum class NodeTag : uint8_t {
  other,
#define VELMORA_ENUM(k) k##_,
  VELMORA_SYNTAX_KINDS(VELMORA_ENUM)
#undef VELMORA_ENUM
};

inline bool is_comprehension(NodeTag k) {
  return k == NodeTag::list_comprehension_ || k == NodeTag::set_comprehension_ ||
         k == NodeTag::dictionary_comprehension_;
}

// Lookup tables of one grammar, built once per process. They are indexed by
// `slot(symbol)`: the grammar's symbols, then one slot for error nodes (whose
// symbol is outside the grammar's range).
struct Syntax {
  std::vector<NodeTag> tag;                    // the rules' name for the kind
  std::vector<std::string_view> name;    // the kind name itself
  std::vector<std::string_view> leaf;    // the token of a leaf of that kind
  std::vector<KindId> kind;              // id of the kind name
  KindId if_statement = kNoKind, for_statement = kNoKind;
  TSFieldId field_name = 0;  // the name of a class field (public_field_definition)
  TSFieldId name_field = 0, body = 0, left = 0, right = 0, value = 0, op = 0, function = 0, object = 0,
            attribute = 0, property = 0, key = 0, argument = 0, condition = 0;
  uint16_t slot(TSSymbol sym) const {
    return static_cast<uint16_t>(sym < tag.size() - 1 ? sym : tag.size() - 1);
  }
};
const Syntax& syntax_of(Lang lang);

// A node of the file's tree by its pre-order index in `Ctx::nodes`.
using Node = uint32_t;
constexpr Node kNone = UINT32_MAX;

// One visible node, flattened: the tree is walked once per file
// and every later walk runs over this array (children of n are n + 1, then
// each child's `end`, up to n's `end`).
struct FlatNode {
  TSNode ts;           // kept for field lookups, with tree-sitter's own rules
  uint32_t end;        // one past the last node of the subtree
  uint32_t parent;     // kNone for the root
  uint16_t slot;       // Syntax::slot of the symbol
  bool named;
  // is_ignored of an expression statement, remembered: three walks ask it
  // of every statement (0: not asked yet, 1: no, 2: yes).
  mutable uint8_t ignored = 0;
};

using Tokens = std::vector<std::string_view>;

// Statement forms of one unit: form j is items[forms[j].first ..
// forms[j].second), statement s is forms 2s (exact) and 2s+1 (shape). A form
// is either the items written since the previous form or a slice of an
// earlier form (reuse_form), so that a nested statement whose tokens already
// sit in an enclosing one is not expanded again. `joined` keeps the few
// non-static texts (the shape of an expression-bodied arrow function).
struct StmtList {
  Tokens items;
  std::vector<std::pair<uint32_t, uint32_t>> forms;
  uint32_t open = 0;  // where the form being written starts
  std::deque<std::string> joined;
  void clear() {
    items.clear();
    forms.clear();
    open = 0;
    joined.clear();
  }
  void end_form() {
    const auto end = static_cast<uint32_t>(items.size());
    forms.emplace_back(open, end);
    open = end;
  }
  void reuse_form(uint32_t begin, uint32_t end) { forms.emplace_back(begin, end); }
  size_t size() const { return forms.size() / 2; }
};

// Where the token expansion of a node sits in the statement buffer of the
// unit being listed (`unit` tells which listing wrote it; 0: none).
struct Span {
  uint32_t begin = 0, end = 0, unit = 0;
};

// The accumulator of one unit's feature sets; kinds are counted densely by
// id. The literal, api and callee texts are written one after another into
// `text` and each set holds (offset, length) pieces of it, so a unit's many
// repeated names cost no allocation until the sets are sorted and kept.
struct Features {
  using Piece = std::pair<uint32_t, uint32_t>;
  std::vector<uint32_t> kind_counts;  // by KindId, zero when untouched
  std::vector<KindId> touched;
  std::string text;
  std::vector<Piece> literals, api, callees;
  void count(KindId id);
  Piece keep(std::string_view s);
  Piece keep_lower(std::string_view s);  // to_lower(s), kept
  std::string_view view(Piece p) const { return std::string_view(text).substr(p.first, p.second); }
  // The distinct texts of a set, sorted.
  std::vector<std::string> sorted_set(const std::vector<Piece>& pieces) const;
  void clear();
};

// An item of the token walk's stack: a node still to expand, a literal
// token, or the start or end of a node's expansion whose span is recorded.
enum class TokAct : uint8_t { node, token, open, close };
struct TokItem {
  Node node;
  std::string_view tok;  // the literal token
  bool skip_blocks;
  TokAct act;
};

// A task of the statement walk's stack.
struct StmtTask {
  Node node;
  Node value;  // the returned value of a temporary-then-return pair
  uint8_t act;
};

// The buffers of one extraction thread, kept from file to file so that
// steady-state extraction allocates only what the units keep.
struct Scratch {
  std::vector<FlatNode> nodes;
  std::vector<TokItem> tok_stack;
  std::vector<StmtTask> stmt_stack;
  Tokens tokens;
  StmtList stmts;
  ItemBytes stmt_bytes;
  std::vector<Span> spans;  // by node
  Features features;
};

// A suppression comment of the file: `velmora: ignore` on the rows it spans.
struct IgnoreMark {
  uint32_t first_row, last_row;
  bool leads_line;  // nothing but blanks before it on its first row
};

// A unit found by classify: its name, kind and node.
struct Found {
  std::string name;
  UnitKind kind;
  Node node;
};

// The processor time one file may take, parse and extraction together
// (extract.cpp).
struct FileBudget;

struct Ctx {
  std::string_view file;
  std::string_view src;
  std::vector<Unit>* out;
  Lang lang;
  const Syntax& syn;
  bool keep_tokens = false;
  bool test_path = false;  // the file's path makes every unit a test
  bool ignore_file = false;          // `velmora: ignore-file` among the first rows
  std::vector<IgnoreMark> ignores;   // `velmora: ignore` comments, in source order
  std::vector<FlatNode>& nodes;

  // Once the budget is spent every walk stops, no further unit is kept and
  // the file is given up. Work is counted in steps (a token walk item, a
  // statement task, 64 hashed bytes); the clock is read every 4096 steps.
  const FileBudget* budget = nullptr;
  bool given_up = false;
  uint32_t work = 0;
  bool out_of_time(uint32_t steps = 1);

  Ctx(std::string_view file, std::string_view src, std::vector<Unit>* out, Lang lang, TSNode root, Scratch& scratch);

  NodeTag tag(Node n) const { return syn.tag[nodes[n].slot]; }
  std::string_view kind_name(Node n) const { return syn.name[nodes[n].slot]; }
  std::string_view leaf(Node n) const { return syn.leaf[nodes[n].slot]; }
  KindId kind_of(Node n) const { return syn.kind[nodes[n].slot]; }
  bool named(Node n) const { return nodes[n].named; }
  bool is_leaf(Node n) const { return nodes[n].end == n + 1; }
  bool python() const { return lang == Lang::Python; }
  Node parent(Node n) const { return nodes[n].parent; }
  // Iterating children: for (Node c = n + 1; c < nodes[n].end; c = nodes[c].end).
  Node first_named(Node n) const;
  size_t named_count(Node n) const;
  // The child in field `f` (tree-sitter's rules), or kNone.
  Node field(Node n, TSFieldId f) const;
  // Positions are read from the tree when asked: few nodes need them.
  uint32_t start_byte(Node n) const { return ts_node_start_byte(nodes[n].ts); }
  uint32_t end_byte(Node n) const { return ts_node_end_byte(nodes[n].ts); }
  // The node's source text; empty when its bytes are not valid UTF-8.
  std::string_view text(Node n) const;

  // Extraction walk (extract.cpp).
  void walk(Node root);
  void walk_class_members(Node cls);
  std::optional<Found> classify(Node node);
  std::optional<Found> commonjs_export(Node node);
  void emit(UnitKind kind, std::string name, Node node);
  bool is_module_level(Node node) const;

  // Suppression comments (suppress.cpp).
  void find_suppressions();
  bool suppressed(Node unit) const;

  // Token normalisation (tokens.cpp).
  // While the whole-file stream is written (file_tokens.cpp), type
  // annotations and declarations are kept (an interface is all types) and
  // every token's row is recorded.
  bool keep_types = false;
  std::vector<uint32_t>* tok_rows = nullptr;
  uint32_t cur_row = 0;
  void file_tokens(Node root, FileTokens& out);
  // Rows of the units a `velmora: ignore` comment dropped: breaks in the
  // whole-file stream too.
  std::vector<std::pair<uint32_t, uint32_t>> silenced_rows;
  bool is_ignored(Node node) const;
  bool is_ignored_statement(Node node) const;
  void norm_tokens(Node node, Tokens& out, bool skip_blocks);
  std::optional<Node> temp_return(Node first, Node second) const;
  void comprehension_tokens(Node node, Tokens& out);
  void for_header(Node clause, Tokens& out);
  void if_header(Node clause, Tokens& out);
  void append_stmt(NodeTag kind, Node body, Tokens& out);

  // Statements (statements.cpp).
  void statements(Node node, StmtList& out);
  bool comprehension_stmts(Node node, StmtList& out);
  void shape_of(Node node, Tokens& out, size_t limit = 4) const;

  // Feature sets (features.cpp).
  void collect_features(Node node, Features& f) const;
  std::optional<std::string_view> callee_name(Node fn) const;

  // Scratch of the thread, reused across units and files.
  std::vector<TokItem>& tok_stack;
  std::vector<StmtTask>& stmt_stack;
  Tokens& tokens;
  StmtList& stmts;
  ItemBytes& stmt_bytes;
  std::vector<Span>& spans;
  Features& features;

  // While statements are listed (statements.cpp), the token walk records the
  // span of every expression body of an arrow function it expands, tagged
  // with `listing`; such a body is listed as a statement of its own too, and
  // takes its form from the recorded span instead of a second expansion
  // (nested arrows would otherwise expand quadratically many tokens).
  bool record_spans = false;
  uint32_t listing = 0;

  // Token walk internals (tokens.cpp).
  void expand_tokens(Node node, bool skip, Tokens& out);
  void push_comprehension(Node node);
  void push_for_header(Node clause);
  void push_if_header(Node clause);
  void push_append_stmt(NodeTag kind, Node body);
  void run_tokens(size_t base, Tokens& out);
  void push_tok(std::string_view t) { tok_stack.push_back({kNone, t, false, TokAct::token}); }
  void push_node(Node n, bool skip) { tok_stack.push_back({n, {}, skip, TokAct::node}); }
  void push_mark(TokAct act, Node n) { tok_stack.push_back({n, {}, false, act}); }
  bool push_arrow(Node node, bool skip);
  // Runs `push` (which pushes items in source order) and drains them into `out`.
  template <class F>
  void run_pushed(Tokens& out, F push) {
    size_t base = tok_stack.size();
    push();
    std::reverse(tok_stack.begin() + static_cast<std::ptrdiff_t>(base), tok_stack.end());
    run_tokens(base, out);
  }
};

// Fills `nodes` with the visible nodes of the tree at `root` in pre-order
// (extract_flatten.cpp).
void flatten_tree(TSNode root, const Syntax& syn, std::vector<FlatNode>& nodes);

// The token of a leaf of kind `kind` (keyword and operator spellings of the
// two languages mapped to one form).
std::string_view norm_leaf(std::string_view kind);

}  // namespace velmora
