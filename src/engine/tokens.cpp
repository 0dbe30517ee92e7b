// Token normalisation: the flat token stream of a subtree, with identifiers,
// numbers and strings as placeholders, noise removed, keywords of the two
// languages unified and three rewrites undone (augmented assignment, a
// temporary returned right away, a comprehension against its loop).
//
// The walk runs on `tok_stack`: an item is either a node still to expand or a
// literal token. A rewrite pushes its pieces in source order and then reverses
// them, so they come off the stack in order.
#include <algorithm>

#include "engine/extract_ctx.h"
#include "engine/naming.h"

namespace velmora {

namespace {

// Generator expressions are left out, so only list, set and dict comprehensions block the
// temporary-return rewrite or trigger the Python return rewrite.
bool is_comprehension(K k) {
  return k == K::list_comprehension_ || k == K::set_comprehension_ || k == K::dictionary_comprehension_;
}

// The name is matched case-insensitively against a fixed list of receiver names.
bool is_logging_receiver(std::string_view name) {
  if (name.empty()) return false;
  std::string low = to_lower(name);
  return low == "log" || low == "_log" || low == "logger" || low == "_logger" || low == "logging" ||
         low == "console";
}

}  // namespace

// Maps equivalent keyword and operator kinds of the two languages onto one spelling: Python and
// TypeScript && both become &&, and var and const become let.
std::string_view norm_leaf(std::string_view kind) {
  if (kind == "is" || kind == "===") return "==";
  if (kind == "!==") return "!=";
  if (kind == "and") return "&&";
  if (kind == "or") return "||";
  if (kind == "not") return "!";
  if (kind == "var" || kind == "const") return "let";
  if (kind == "none") return "null";
  return kind;
}

// Besides comments, type syntax and debugger statements, this drops expression statements that are
// a lone Python string, a bare print or pprint call, or a method call on a logging receiver. The
// receiver is the object itself when it is a plain name (console.log(x)), or the last member of a
// dotted object (self.logger.info(x) checks logger). The feature walk uses the same test, so a
// change here alters both outputs.
bool Ctx::is_ignored(TSNode node) {
  switch (tag(node)) {
    case K::comment_:
    case K::type_:
    case K::type_annotation_:
    case K::type_arguments_:
    case K::type_parameter_:
    case K::type_parameters_:
    case K::asserts_annotation_:
    case K::type_predicate_annotation_:
    case K::debugger_statement_:
      return true;
    case K::expression_statement_:
      break;
    default:
      return false;
  }
  TSNode first = ts_node_named_child(node, 0);
  if (ts_node_is_null(first)) return false;
  K f = tag(first);
  if (python() && f == K::string_ && ts_node_named_child_count(node) == 1) return true;
  if (f != K::call_ && f != K::call_expression_) return false;
  TSNode fn = field(first, syn.function);
  if (ts_node_is_null(fn)) return false;
  K k = tag(fn);
  if (k == K::identifier_) {
    std::string_view t = text(fn);
    return t == "print" || t == "pprint";
  }
  if (k != K::attribute_ && k != K::member_expression_) return false;
  TSNode obj = field(fn, syn.object);
  if (ts_node_is_null(obj)) return false;
  K o = tag(obj);
  TSNode recv = o == K::identifier_          ? obj
                : o == K::attribute_         ? field(obj, syn.attribute)
                : o == K::member_expression_ ? field(obj, syn.property)
                                             : TSNode{};
  return !ts_node_is_null(recv) && is_logging_receiver(text(recv));
}

// Recognises a statement binding one name that is followed directly by a return of that same name,
// such as x = f(y) then return x, and yields f(y) so the caller can emit return f(y). In
// TypeScript only a lexical declaration with a single declarator qualifies.
std::optional<TSNode> Ctx::temp_return(TSNode first, TSNode second) {
  if (tag(second) != K::return_statement_ || ts_node_named_child_count(second) != 1) return std::nullopt;
  TSNode target{}, value{};
  if (python()) {
    if (tag(first) != K::expression_statement_) return std::nullopt;
    TSNode a = ts_node_named_child(first, 0);
    if (ts_node_is_null(a) || tag(a) != K::assignment_) return std::nullopt;
    target = field(a, syn.left);
    value = field(a, syn.right);
  } else {
    if (tag(first) != K::lexical_declaration_ || ts_node_named_child_count(first) != 1) return std::nullopt;
    TSNode d = ts_node_named_child(first, 0);
    if (tag(d) != K::variable_declarator_) return std::nullopt;
    target = field(d, syn.name);
    value = field(d, syn.value);
  }
  // Comprehension values are kept as they are, because a Python return [...] is itself rewritten
  // into ID = [...] return ID, and both forms then give the same tokens.
  if (ts_node_is_null(target) || ts_node_is_null(value) || is_comprehension(tag(value))) return std::nullopt;
  TSNode returned = ts_node_named_child(second, 0);
  if (tag(target) != K::identifier_ || tag(returned) != K::identifier_) return std::nullopt;
  std::string_view a = text(target), b = text(returned);
  if (a.empty() || a != b) return std::nullopt;
  return value;
}

void Ctx::push_for_header(TSNode clause) {
  push_tok("for");
  TSNode left = field(clause, syn.left), right = field(clause, syn.right);
  if (!ts_node_is_null(left)) push_node(left, false);
  push_tok("in");
  if (!ts_node_is_null(right)) push_node(right, false);
  push_tok(":");
}

void Ctx::push_if_header(TSNode clause) {
  push_tok("if");
  TSNode cond = ts_node_named_child(clause, 0);
  if (!ts_node_is_null(cond)) push_node(cond, false);
  push_tok(":");
}

// Shapes a comprehension body like the loop statement it stands for: ID . ID ( body ) for lists,
// sets and generators, and ID [ key ] = value for dicts.
void Ctx::push_append_stmt(K kind, TSNode body) {
  if (kind == K::dictionary_comprehension_) {
    push_tok("ID");
    push_tok("[");
    TSNode key = field(body, syn.key), value = field(body, syn.value);
    if (!ts_node_is_null(key)) push_node(key, false);
    push_tok("]");
    push_tok("=");
    if (!ts_node_is_null(value)) push_node(value, false);
  } else {
    for (std::string_view t : {"ID", ".", "ID", "("}) push_tok(t);
    push_node(body, false);
    push_tok(")");
  }
}

// Unfolds a comprehension into an empty container, then its for and if headers in source order,
// then the append statement. For example, [f(x) for x in xs if x] becomes [ ] for ID in ID : if ID
// : ID . ID ( ... ). Generator expressions take the list form.
void Ctx::push_comprehension(TSNode node) {
  K k = tag(node);
  if (k == K::dictionary_comprehension_) {
    push_tok("{");
    push_tok("}");
  } else if (k == K::set_comprehension_) {
    push_tok("set");
    push_tok("(");
    push_tok(")");
  } else {
    push_tok("[");
    push_tok("]");
  }
  children(node, kids);
  for (TSNode c : kids) {
    K ck = tag(c);
    if (ck == K::for_in_clause_) push_for_header(c);
    else if (ck == K::if_clause_) push_if_header(c);
  }
  TSNode body = field(node, syn.body);
  if (!ts_node_is_null(body)) push_append_stmt(k, body);
}

// Pushes the expansion of `node` (in source order, reversed by the caller) or
// appends its token directly.
void Ctx::expand_tokens(TSNode node, bool skip, Tokens& out) {
  if (is_ignored(node)) return;
  K k = tag(node);
  switch (k) {
    case K::block_:
    case K::statement_block_:
      // With skip set, a nested block contributes nothing, which leaves only the header of the
      // statement that owns it; the top-level module or program is always expanded.
      if (skip) return;
      [[fallthrough]];
    case K::module_:
    case K::program_: {
      children(node, kids);
      for (size_t i = 0; i < kids.size(); ++i) {
        std::optional<TSNode> value;
        // A statement and the return right after it are merged, and the ++i below consumes that
        // return.
        if (i + 1 < kids.size()) value = temp_return(kids[i], kids[i + 1]);
        if (value) {
          push_tok("return");
          push_node(*value, skip);
          if (!python()) push_tok(";");
          ++i;
        } else {
          push_node(kids[i], skip);
        }
      }
      return;
    }
    case K::identifier_:
    case K::property_identifier_:
    case K::shorthand_property_identifier_:
    case K::shorthand_property_identifier_pattern_:
    case K::private_property_identifier_:
    case K::type_identifier_:
      out.push_back("ID");
      return;
    case K::integer_:
    case K::float_:
    case K::number_:
      out.push_back("NUM");
      return;
    case K::string_:
    case K::string_literal_:
    case K::template_string_:
    case K::concatenated_string_:
      out.push_back("STR");
      return;
    case K::list_comprehension_:
    case K::set_comprehension_:
    case K::dictionary_comprehension_:
    case K::generator_expression_:
      push_comprehension(node);
      return;
    // A Python return of a comprehension becomes ID = comprehension then return ID, which is the
    // form a returned temporary holding a comprehension keeps.
    case K::return_statement_: {
      TSNode c = ts_node_named_child(node, 0);
      if (python() && !ts_node_is_null(c) && is_comprehension(tag(c))) {
        push_tok("ID");
        push_tok("=");
        push_comprehension(c);
        push_tok("return");
        push_tok("ID");
        return;
      }
      break;
    }
    case K::augmented_assignment_:
    case K::augmented_assignment_expression_: {
      TSNode left = field(node, syn.left), op = field(node, syn.op), right = field(node, syn.right);
      if (ts_node_is_null(left) || ts_node_is_null(op) || ts_node_is_null(right)) break;
      // x += y is emitted as x = x + y. Trailing '=' is stripped from the operator text, so +=
      // gives + and //= gives //, and left is pushed twice.
      std::string_view o = leaf(op);
      while (!o.empty() && o.back() == '=') o.remove_suffix(1);
      push_node(left, skip);
      push_tok("=");
      push_node(left, skip);
      push_tok(o);
      push_node(right, skip);
      return;
    }
    default:
      break;
  }
  // Any other childless node contributes its leaf text.
  if (ts_node_child_count(node) == 0) {
    out.push_back(leaf(node));
    return;
  }
  children(node, kids);
  for (TSNode c : kids) push_node(c, skip);
}

void Ctx::run_tokens(size_t base, Tokens& out) {
  // The loop stops at base, so a run started inside another run drains only the items it pushed.
  while (tok_stack.size() > base) {
    TokItem it = tok_stack.back();
    tok_stack.pop_back();
    if (ts_node_is_null(it.node)) {
      out.push_back(it.tok);
      continue;
    }
    size_t mark = tok_stack.size();
    expand_tokens(it.node, it.skip_blocks, out);
    // expand_tokens pushes its pieces in source order; reversing just the new slice above mark
    // puts the first piece on top, so the pieces come off in order.
    std::reverse(tok_stack.begin() + static_cast<ptrdiff_t>(mark), tok_stack.end());
  }
}

void Ctx::norm_tokens(TSNode node, Tokens& out, bool skip_blocks) {
  run_pushed(out, [&] { push_node(node, skip_blocks); });
}

void Ctx::comprehension_tokens(TSNode node, Tokens& out) { run_pushed(out, [&] { push_comprehension(node); }); }
void Ctx::for_header(TSNode clause, Tokens& out) { run_pushed(out, [&] { push_for_header(clause); }); }
void Ctx::if_header(TSNode clause, Tokens& out) { run_pushed(out, [&] { push_if_header(clause); }); }
void Ctx::append_stmt(K kind, TSNode body, Tokens& out) { run_pushed(out, [&] { push_append_stmt(kind, body); }); }

}  // namespace velmora
