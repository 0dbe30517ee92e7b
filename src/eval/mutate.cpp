// Source mutation operators: the shared node helpers, the six edit
// generators, and the splicing of their edits into a copy of the source.
#include "eval/mutate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "extract/extract.h"
#include "extract/grammar.h"

namespace velmora {

namespace {

// The texts an operator inserts, per language family.
struct Inserted {
  // Prefix of the names rename_edits gives to functions, joined by an underscore to the function's
  // index in walk order, e.g. run_task_2.
  std::string_view function_prefix;
  // Name of the variable that temp_edits binds the returned value to.
  std::string_view temp_name;
  // Written before the temporary's name; empty for Python, where a plain assignment binds the
  // name.
  std::string_view decl_keyword;
  // Appended after the temporary's assignment and after the rewritten return; empty for Python.
  std::string_view terminator;
  // Statement that logging_edits inserts at each function body start and before each return that
  // begins its line.
  std::string_view debug_stmt;
  // Statement that dead_code_edits inserts at each function body start.
  std::string_view dead_stmt;
};

constexpr Inserted kPython{"run_task", "result_value", "", "", "print(\"debug\")", "unused_marker = 42"};
constexpr Inserted kScript{"runTask", "resultValue", "const ", ";", "console.log(\"debug\");",
                           "const unusedMarker = 42;"};

// Python gets kPython; every other Lang value gets kScript.
const Inserted& inserted(Lang lang) { return lang == Lang::Python ? kPython : kScript; }

// rename_edits gives the i-th name of its sorted, distinct binding list the text kNamePool[i % 12]
// followed by i / 12. So i = 0 gives item0 and i = 13 gives value1, and names stay distinct past
// twelve bindings.
constexpr std::array<std::string_view, 12> kNamePool = {"item", "value", "entry", "current", "outcome", "buf",
                                                        "data", "node", "key",   "acc",     "part",    "cursor"};

// A null node never matches, so callers can pass the result of field() or a named-child lookup
// without checking it first.
bool is(TSNode n, const char* kind) { return !ts_node_is_null(n) && std::strcmp(ts_node_type(n), kind) == 0; }

template <size_t N>
bool is_any(TSNode n, const char* const (&kinds)[N]) {
  // True when the node matches any kind in the array; always false for a null node.
  for (const char* k : kinds)
    if (is(n, k)) return true;
  return false;
}

TSNode field(TSNode n, const char* name) {
  // Looks the field up with the name's length; a missing field yields a null node, which is() and
  // has_field accept.
  return ts_node_child_by_field_name(n, name, static_cast<uint32_t>(std::strlen(name)));
}

bool has_field(TSNode n, const char* name) { return !ts_node_is_null(field(n, name)); }

// Docstring-shaped means an expression statement whose only named child is a string; position is
// not checked here, so callers decide where that matters.
bool is_docstring(TSNode n) {
  return is(n, "expression_statement") && ts_node_named_child_count(n) == 1 &&
         is(ts_node_named_child(n, 0), "string");
}

// Iterative pre-order walk; the visitor also learns the parent (null at the
// start node) and a cursor on the node, to ask for its field name lazily.
template <class F>
void walk_with_parent(TSNode node, F&& visit) {
  // The cursor is created on `node`, and `parents` mirrors the cursor's depth: pushed on each
  // descent, popped on each ascent.
  TSTreeCursor c = ts_tree_cursor_new(node);
  std::vector<TSNode> parents;
  for (;;) {
    TSNode cur = ts_tree_cursor_current_node(&c);
    // The cursor is passed while still on `cur`, so a visitor can ask
    // ts_tree_cursor_current_field_name for cur's field in its parent.
    visit(cur, parents.empty() ? TSNode{} : parents.back(), &c);
    if (ts_tree_cursor_goto_first_child(&c)) {
      parents.push_back(cur);
      continue;
    }
    for (;;) {
      // An empty parent stack means the cursor is back on the start node; stopping here keeps the
      // start node's own siblings out of the walk.
      if (parents.empty()) {
        ts_tree_cursor_delete(&c);
        return;
      }
      if (ts_tree_cursor_goto_next_sibling(&c)) break;
      ts_tree_cursor_goto_parent(&c);
      parents.pop_back();
    }
  }
}

// Receiver names are never collected, so renaming leaves self, this and cls alone; duplicates are
// kept for the caller to remove.
void add_binding(TSNode n, std::string_view src, std::vector<std::string_view>& names) {
  std::string_view t = text(n, src);
  if (t != "self" && t != "this" && t != "cls") names.push_back(t);
}

// Plain, typed and splat parameters bind their first named child when it is an identifier (so
// *args binds args); defaulted ones bind their name field; any other parameter kind binds nothing.
void python_param_bindings(TSNode params, std::string_view src, std::vector<std::string_view>& names) {
  for (TSNode p : statements(params)) {
    if (is(p, "identifier")) {
      add_binding(p, src, names);
    } else if (is(p, "typed_parameter") || is(p, "list_splat_pattern") || is(p, "dictionary_splat_pattern")) {
      if (ts_node_named_child_count(p) > 0 && is(ts_node_named_child(p, 0), "identifier"))
        add_binding(ts_node_named_child(p, 0), src, names);
    } else if (is(p, "default_parameter") || is(p, "typed_default_parameter")) {
      TSNode name = field(p, "name");
      if (!ts_node_is_null(name)) add_binding(name, src, names);
    }
  }
}

// Binding names and function-name nodes, in walk order.
void collect_bindings(Lang lang, TSNode root, std::string_view src, std::vector<std::string_view>& names,
                      std::vector<TSNode>& functions) {
  // Target identifiers found in the current node are turned into names at the end of each visit,
  // then the list is cleared for the next node.
  std::vector<TSNode> targets;
  walk(root, [&](TSNode n) {
    if (lang == Lang::Python) {
      static const char* const kTargets[] = {"assignment", "augmented_assignment", "for_statement",
                                             "for_in_clause"};
      if (is_any(n, kTargets)) {
        // Only identifiers and list or tuple patterns bind here; an attribute or subscript target
        // such as a.b = 1 or a[i] = 1 adds no name.
        collect_pattern_idents(field(n, "left"), targets);
      } else if (is(n, "as_pattern")) {
        TSNode alias = field(n, "alias");
        uint32_t count = ts_node_named_child_count(n);
        // When the grammar gives no alias field, the last named child of the as_pattern is taken
        // as the alias.
        if (ts_node_is_null(alias) && count > 0) alias = ts_node_named_child(n, count - 1);
        collect_pattern_idents(alias, targets);
      } else if (is(n, "function_definition")) {
        TSNode name = field(n, "name");
        // Function names are kept as nodes apart from the bindings; rename_edits gives them the
        // function_prefix names.
        if (!ts_node_is_null(name)) functions.push_back(name);
        TSNode params = field(n, "parameters");
        if (!ts_node_is_null(params)) python_param_bindings(params, src, names);
      }
    } else {
      // A single unparenthesized arrow parameter sits in the parameter field; parenthesized ones
      // are reached as required_parameter or optional_parameter nodes.
      if (is(n, "arrow_function")) {
        TSNode p = field(n, "parameter");
        if (!ts_node_is_null(p)) add_binding(p, src, names);
      } else if (is(n, "required_parameter") || is(n, "optional_parameter")) {
        TSNode p = field(n, "pattern");
        // Destructuring patterns in parameters and declarators bind no name here.
        if (is(p, "identifier")) add_binding(p, src, names);
      } else if (is(n, "variable_declarator")) {
        TSNode p = field(n, "name");
        if (is(p, "identifier")) add_binding(p, src, names);
      } else if (is(n, "function_declaration")) {
        TSNode name = field(n, "name");
        if (!ts_node_is_null(name)) functions.push_back(name);
      }
    }
    for (TSNode t : targets) add_binding(t, src, names);
    targets.clear();
  });
}

// The edit folding S[k] (an empty list) and S[k+1] (an append loop) into a
// list comprehension, when the pair has exactly that shape.
std::optional<Edit> comprehension_edit(TSNode init, TSNode loop, std::string_view src) {
  // Worked case: `out = []` followed by `for x in xs:` whose body is `if x > 0: out.append(x * 2)`
  // becomes `out = [x * 2 for x in xs if x > 0]`; without the if, the filter is empty.
  if (!is(init, "expression_statement") || ts_node_named_child_count(init) == 0) return std::nullopt;
  TSNode assign = ts_node_named_child(init, 0);
  if (!is(assign, "assignment")) return std::nullopt;
  TSNode list_name = field(assign, "left");
  TSNode empty = field(assign, "right");
  if (!is(list_name, "identifier") || !is(empty, "list") || ts_node_named_child_count(empty) != 0)
    return std::nullopt;

  // A loop with an else clause is left alone, since the comprehension would drop that clause.
  if (!is(loop, "for_statement") || has_field(loop, "alternative")) return std::nullopt;
  TSNode target = field(loop, "left"), iterable = field(loop, "right"), body = field(loop, "body");
  if (ts_node_is_null(target) || ts_node_is_null(iterable) || ts_node_is_null(body)) return std::nullopt;
  std::vector<TSNode> inner = statements(body);
  // The loop body must hold exactly one statement once comments are dropped, and the same holds
  // for the if's consequence below.
  if (inner.size() != 1) return std::nullopt;

  TSNode candidate = inner[0];
  std::string filter;
  if (is(candidate, "if_statement")) {
    if (has_field(candidate, "alternative")) return std::nullopt;
    TSNode cons = field(candidate, "consequence"), cond = field(candidate, "condition");
    if (ts_node_is_null(cons) || ts_node_is_null(cond)) return std::nullopt;
    std::vector<TSNode> then = statements(cons);
    if (then.size() != 1) return std::nullopt;
    candidate = then[0];
    filter = fmt::format(" if {}", text(cond, src));
  }

  if (!is(candidate, "expression_statement") || ts_node_named_child_count(candidate) == 0) return std::nullopt;
  TSNode call = ts_node_named_child(candidate, 0);
  if (!is(call, "call")) return std::nullopt;
  TSNode fn = field(call, "function");
  if (!is(fn, "attribute")) return std::nullopt;
  TSNode object = field(fn, "object"), attr = field(fn, "attribute");
  // The append receiver must have the same source text as the list just initialised, and the
  // method must be append.
  if (ts_node_is_null(object) || ts_node_is_null(attr) || text(object, src) != text(list_name, src) ||
      text(attr, src) != "append")
    return std::nullopt;
  TSNode args = field(call, "arguments");
  if (ts_node_is_null(args) || ts_node_named_child_count(args) != 1) return std::nullopt;
  TSNode value = ts_node_named_child(args, 0);

  // The edit runs from the start of the initialisation to the end of the loop, replacing both
  // statements with the one assignment.
  return Edit{ts_node_start_byte(init), ts_node_end_byte(loop),
              fmt::format("{} = [{} for {} in {}{}]", text(list_name, src), text(value, src), text(target, src),
                          text(iterable, src), filter)};
}

// insert_before on the first statement of every function body.
void insert_at_body_starts(Lang lang, TSNode root, std::string_view src, std::string_view stmt,
                           std::vector<Edit>& edits) {
  // first_statement skips Python docstrings so they stay first. insert_before yields nothing when
  // the statement shares its line with code before it, as in a one-line def, and that body is then
  // skipped.
  for (TSNode body : function_bodies(root, lang)) {
    std::optional<TSNode> first = first_statement(body, lang);
    if (!first) continue;
    if (auto e = insert_before(*first, src, stmt)) edits.push_back(std::move(*e));
  }
}

}  // namespace

// Report labels; a value outside the enum yields the empty string.
std::string_view mutation_label(Mutation m) {
  switch (m) {
    case Mutation::RenameAll: return "rename-all";
    case Mutation::SwapStatements: return "swap-statements";
    case Mutation::TempVariable: return "temp-variable";
    case Mutation::AddLogging: return "add-logging";
    case Mutation::AddDeadCode: return "add-dead-code";
    case Mutation::LoopToComprehension: return "loop-to-comprehension";
    case Mutation::Combined: return "combined";
  }
  return "";
}

// ---- node helpers ----

void walk(TSNode node, const std::function<void(TSNode)>& visitor) {
  walk_with_parent(node, [&](TSNode n, TSNode, const TSTreeCursor*) { visitor(n); });
}

// Only direct children are listed. Anonymous tokens such as ':' or braces and comment nodes are
// left out, and a null node gives an empty list.
std::vector<TSNode> statements(TSNode node) {
  std::vector<TSNode> out;
  if (ts_node_is_null(node)) return out;
  TSTreeCursor c = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&c)) {
    do {
      TSNode n = ts_tree_cursor_current_node(&c);
      if (ts_node_is_named(n) && !is(n, "comment")) out.push_back(n);
    } while (ts_tree_cursor_goto_next_sibling(&c));
  }
  ts_tree_cursor_delete(&c);
  return out;
}

// Offsets are bytes of the text the tree was parsed from; a start past the end gives an empty view
// and an end past it is clipped.
std::string_view text(TSNode node, std::string_view src) {
  uint32_t s = ts_node_start_byte(node), e = ts_node_end_byte(node);
  if (s > src.size()) return {};
  return src.substr(s, std::min<size_t>(e, src.size()) - s);
}

bool starts_line(TSNode node, std::string_view src) {
  size_t start = std::min<size_t>(ts_node_start_byte(node), src.size());
  // Searching back from the byte before the node finds the previous newline. Example: in "x\n
  // return y" the return starts at byte 6 and the newline is at 1, so bytes 2 to 5 are checked;
  // all are spaces, so the result is true.
  size_t nl = src.rfind('\n', start == 0 ? std::string_view::npos : start - 1);
  size_t line_start = (start == 0 || nl == std::string_view::npos) ? 0 : nl + 1;
  for (size_t i = line_start; i < start; ++i)
    if (src[i] != ' ' && src[i] != '\t') return false;
  return true;
}

// A node that is not first on its line gets no edit, because the inserted newline would split a
// line of code.
std::optional<Edit> insert_before(TSNode node, std::string_view src, std::string_view stmt) {
  if (!starts_line(node, src)) return std::nullopt;
  uint32_t at = ts_node_start_byte(node);
  std::string text(stmt);
  text += '\n';
  // The node's start column in bytes is repeated as spaces after the newline so the node keeps its
  // column, while the original indentation before `at` now leads the new statement. A tab counts
  // as one column and becomes one space. Example: a return at column 4 gets print("debug"), a
  // newline and four spaces before it.
  text.append(ts_node_start_point(node).column, ' ');
  return Edit{at, at, std::move(text)};
}

std::vector<TSNode> function_bodies(TSNode root, Lang lang) {
  static const char* const kScriptFunctions[] = {"function", "arrow_function", "method_definition",
                                                 "function_expression", "function_declaration"};
  std::vector<TSNode> out;
  walk(root, [&](TSNode n) {
    // Bodies that are not blocks, such as the expression body of `x => x + 1`, are not listed.
    bool function = lang == Lang::Python ? is(n, "function_definition") : is_any(n, kScriptFunctions);
    if (!function) return;
    TSNode body = field(n, "body");
    if (is(body, "block") || is(body, "statement_block")) out.push_back(body);
  });
  return out;
}

std::vector<std::string_view> idents_of(TSNode node, std::string_view src) {
  std::vector<std::string_view> out;
  walk(node, [&](TSNode n) {
    if (is(n, "identifier") || is(n, "property_identifier")) out.push_back(text(n, src));
  });
  // Sorting and deduplicating lets swap_edits intersect two of these lists with
  // std::set_intersection.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void collect_pattern_idents(TSNode node, std::vector<TSNode>& out) {
  static const char* const kPatterns[] = {"list", "tuple", "list_pattern", "pattern_list", "tuple_pattern"};
  // Uses its own stack rather than recursion, and children are pushed in reverse so identifiers
  // come out in source order. Any kind other than an identifier or the listed patterns adds
  // nothing and is not descended into.
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    TSNode n = stack.back();
    stack.pop_back();
    if (is(n, "identifier")) {
      out.push_back(n);
    } else if (is_any(n, kPatterns)) {
      std::vector<TSNode> kids;
      TSTreeCursor c = ts_tree_cursor_new(n);
      if (ts_tree_cursor_goto_first_child(&c)) {
        do {
          TSNode k = ts_tree_cursor_current_node(&c);
          if (ts_node_is_named(k)) kids.push_back(k);
        } while (ts_tree_cursor_goto_next_sibling(&c));
      }
      ts_tree_cursor_delete(&c);
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
  }
}

// Python skips every leading docstring-shaped statement; an empty body, or one holding only such
// statements, gives nothing.
std::optional<TSNode> first_statement(TSNode body, Lang lang) {
  std::vector<TSNode> s = statements(body);
  size_t i = 0;
  if (lang == Lang::Python)
    while (i < s.size() && is_docstring(s[i])) ++i;
  if (i == s.size()) return std::nullopt;
  return s[i];
}

// ---- generators ----

std::vector<Edit> rename_edits(Lang lang, TSNode root, std::string_view src) {
  std::vector<std::string_view> names;
  std::vector<TSNode> functions;
  collect_bindings(lang, root, src, names, functions);
  // Names are sorted and made distinct, so each text's position in `names` fixes its new name, the
  // same at every occurrence.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  std::vector<Edit> edits;
  if (!names.empty()) {
    walk_with_parent(root, [&](TSNode n, TSNode parent, const TSTreeCursor* at) {
      // Every identifier whose text is a bound name is renamed wherever it occurs, with no scope
      // check; property_identifier nodes are never touched.
      if (!is(n, "identifier")) return;
      std::string_view t = text(n, src);
      auto it = std::lower_bound(names.begin(), names.end(), t);
      if (it == names.end() || *it != t) return;
      auto under = [&](const char* parent_kind, const char* field_name) {
        if (!is(parent, parent_kind)) return false;
        const char* f = ts_tree_cursor_current_field_name(at);
        return f && std::strcmp(f, field_name) == 0;
      };
      // An identifier in the attribute field of an attribute (obj.total) or the name field of a
      // keyword argument (f(total=1)) keeps its text.
      if (under("attribute", "attribute") || under("keyword_argument", "name")) return;
      size_t i = static_cast<size_t>(it - names.begin());
      edits.push_back({ts_node_start_byte(n), ts_node_end_byte(n), fmt::format("{}{}", kNamePool[i % 12], i / 12)});
    });
  }

  // A function whose name is also a bound name already has an edit at that start byte and gets no
  // second one. j still counts such functions, so suffixes follow the walk index.
  std::unordered_set<uint32_t> starts;
  for (const Edit& e : edits) starts.insert(e.start);
  const Inserted& ins = inserted(lang);
  for (size_t j = 0; j < functions.size(); ++j) {
    uint32_t s = ts_node_start_byte(functions[j]);
    if (!starts.insert(s).second) continue;
    edits.push_back({s, ts_node_end_byte(functions[j]), fmt::format("{}_{}", ins.function_prefix, j)});
  }
  return edits;
}

std::vector<Edit> swap_edits(Lang lang, TSNode root, std::string_view src) {
  // Python swaps only expression statements; the script languages also swap lexical declarations.
  auto kind_ok = [&](TSNode n) {
    if (lang == Lang::Python) return is(n, "expression_statement");
    return is(n, "expression_statement") || is(n, "lexical_declaration");
  };
  std::vector<Edit> edits;
  for (TSNode body : function_bodies(root, lang)) {
    std::vector<TSNode> s = statements(body);
    size_t i = 0;
    while (i + 1 < s.size()) {
      TSNode a = s[i], b = s[i + 1];
      // A Python docstring-shaped statement is never moved from the front of a pair.
      bool eligible = kind_ok(a) && kind_ok(b) && !(lang == Lang::Python && is_docstring(a));
      if (eligible) {
        std::vector<std::string_view> ia = idents_of(a, src), ib = idents_of(b, src);
        std::vector<std::string_view> common;
        std::set_intersection(ia.begin(), ia.end(), ib.begin(), ib.end(), std::back_inserter(common));
        // Sharing no identifier text is the independence test: `a = f()` then `b = g()` swap, but
        // `a = f()` then `b = a + 1` share a and stay in place.
        eligible = common.empty();
      }
      if (!eligible) {
        i += 1;
        continue;
      }
      edits.push_back({ts_node_start_byte(a), ts_node_end_byte(a), std::string(text(b, src))});
      edits.push_back({ts_node_start_byte(b), ts_node_end_byte(b), std::string(text(a, src))});
      // After a swap both statements are used, so the next pair starts two further on and no
      // statement gets two edits.
      i += 2;
    }
  }
  return edits;
}

std::vector<Edit> temp_edits(Lang lang, TSNode root, std::string_view src) {
  // Returns of a bare identifier or of a boolean, None or null literal are skipped, as are returns
  // with no value.
  static const char* const kPlain[] = {"identifier", "true", "false", "none", "null"};
  const Inserted& ins = inserted(lang);
  std::vector<Edit> edits;
  walk(root, [&](TSNode n) {
    if (!is(n, "return_statement") || !starts_line(n, src) || ts_node_named_child_count(n) == 0) return;
    TSNode value = ts_node_named_child(n, 0);
    if (is_any(value, kPlain)) return;
    std::string indent(ts_node_start_point(n).column, ' ');
    // Example in Python: `return a + b` at column 4 becomes `result_value = a + b`, a newline,
    // four spaces and `return result_value`; the script form adds const and the terminators.
    edits.push_back({ts_node_start_byte(n), ts_node_end_byte(n),
                     fmt::format("{0}{1} = {2}{3}\n{4}return {1}{3}", ins.decl_keyword, ins.temp_name,
                                 text(value, src), ins.terminator, indent)});
  });
  return edits;
}

std::vector<Edit> logging_edits(Lang lang, TSNode root, std::string_view src) {
  std::string_view debug = inserted(lang).debug_stmt;
  std::vector<Edit> edits;
  // A body whose first statement is a return gets two insertions at the same byte; apply_one
  // splices both, so two debug lines appear there.
  insert_at_body_starts(lang, root, src, debug, edits);
  walk(root, [&](TSNode n) {
    if (!is(n, "return_statement")) return;
    if (auto e = insert_before(n, src, debug)) edits.push_back(std::move(*e));
  });
  return edits;
}

std::vector<Edit> dead_code_edits(Lang lang, TSNode root, std::string_view src) {
  std::vector<Edit> edits;
  insert_at_body_starts(lang, root, src, inserted(lang).dead_stmt, edits);
  return edits;
}

// Python only. In each block and module every adjacent statement pair is tried, so a list
// initialised right before its loop is folded wherever it occurs.
std::vector<Edit> loop_to_comprehension_edits(Lang lang, TSNode root, std::string_view src) {
  std::vector<Edit> edits;
  if (lang != Lang::Python) return edits;
  walk(root, [&](TSNode n) {
    if (!is(n, "block") && !is(n, "module")) return;
    std::vector<TSNode> s = statements(n);
    for (size_t k = 0; k + 1 < s.size(); ++k)
      if (auto e = comprehension_edit(s[k], s[k + 1], src)) edits.push_back(std::move(*e));
  });
  return edits;
}

// ---- applying ----

std::string apply_one(EditGenerator gen, Lang lang, std::string_view source) {
  // This copy is what comes back on each early exit: oversize text, a language the parser rejects,
  // or no tree from parse_in_budget.
  std::string out(source);
  // Edit offsets are uint32_t, so larger text is not mutated.
  if (source.size() > std::numeric_limits<uint32_t>::max()) return out;
  TSParser* parser = ts_parser_new();
  if (!ts_parser_set_language(parser, language_of(lang))) {
    ts_parser_delete(parser);
    return out;
  }
  TSTree* tree = parse_in_budget(parser, source);
  if (!tree) {
    ts_parser_delete(parser);
    return out;
  }
  std::vector<Edit> edits = gen(lang, ts_tree_root_node(tree), source);
  // Edits carry only offsets and owned strings, so the tree and parser can be freed before
  // splicing.
  ts_tree_delete(tree);
  ts_parser_delete(parser);

  // Splicing from the highest start down keeps the offsets of edits not yet applied valid;
  // stable_sort keeps generator order among equal starts.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
  uint64_t bound = std::numeric_limits<uint64_t>::max();
  for (const Edit& e : edits) {
    // `bound` is the start of the last applied edit, and an edit ending past it overlaps and is
    // dropped. Example: [10,20) is applied first, then [5,15) ends at 15 > 10 and is skipped. Pure
    // insertions at an equal start pass, since end == bound.
    if (e.end > bound || e.start > e.end || e.end > out.size()) continue;
    out.replace(e.start, e.end - e.start, e.replacement);
    bound = e.start;
  }
  return out;
}

std::string apply(Mutation m, Lang lang, std::string_view source) {
  switch (m) {
    case Mutation::RenameAll: return apply_one(rename_edits, lang, source);
    case Mutation::SwapStatements: return apply_one(swap_edits, lang, source);
    case Mutation::TempVariable: return apply_one(temp_edits, lang, source);
    case Mutation::AddLogging: return apply_one(logging_edits, lang, source);
    case Mutation::AddDeadCode: return apply_one(dead_code_edits, lang, source);
    case Mutation::LoopToComprehension: return apply_one(loop_to_comprehension_edits, lang, source);
    case Mutation::Combined: break;
  }
  // Combined runs the six generators in this order, each on the previous output reparsed, so every
  // edit's offsets refer to the text it was computed from.
  static constexpr EditGenerator kChain[] = {loop_to_comprehension_edits, rename_edits, swap_edits,
                                             temp_edits,                  logging_edits, dead_code_edits};
  std::string text(source);
  for (EditGenerator g : kChain) text = apply_one(g, lang, text);
  return text;
}

}  // namespace velmora
