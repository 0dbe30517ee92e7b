// Token normalisation: the flat token stream of a subtree, with identifiers,
// numbers and strings as placeholders, noise removed, keywords of the two
// languages unified and three rewrites undone (augmented assignment, a
// temporary returned right away, a comprehension against its loop).
//
// The walk runs on `tok_stack`: an item is either a node still to expand or a
// literal token. A rewrite pushes its pieces in source order and then reverses
// them, so they come off the stack in order.
#include <algorithm>

#include "extract/extract_ctx.h"
#include "extract/naming.h"

namespace velmora {

namespace {

// Compared after to_lower, so Logger, LOG and Console match too.
bool is_logging_receiver(std::string_view name) {
  if (name.empty()) return false;
  std::string low = to_lower(name);
  return low == "log" || low == "_log" || low == "logger" || low == "_logger" || low == "logging" ||
         low == "console";
}

}  // namespace

// Maps the Python and TypeScript spellings of the same operator or keyword to one token: `and` and
// `&&` both become &&, and `var` and `const` both become let.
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

bool Ctx::is_ignored(Node node) const {
  switch (tag(node)) {
    case NodeTag::comment_:
    case NodeTag::debugger_statement_:
      return true;
    case NodeTag::type_:
    case NodeTag::type_annotation_:
    case NodeTag::type_arguments_:
    case NodeTag::type_parameter_:
    case NodeTag::type_parameters_:
    case NodeTag::asserts_annotation_:
    case NodeTag::type_predicate_annotation_:
      return !keep_types;
    case NodeTag::expression_statement_:
      // The verdict is cached in the node (0 not yet computed, 1 kept, 2 ignored), so repeated
      // expansions and searches test each statement only once.
      if (nodes[node].ignored == 0) nodes[node].ignored = is_ignored_statement(node) ? 2 : 1;
      return nodes[node].ignored == 2;
    default:
      return false;
  }
}

// An expression statement that is a docstring, a print or a logging call.
bool Ctx::is_ignored_statement(Node node) const {
  Node first = first_named(node);
  if (first == kNone) return false;
  NodeTag f = tag(first);
  // A Python statement that is just a string is a docstring.
  if (python() && f == NodeTag::string_ && named_count(node) == 1) return true;
  if (f != NodeTag::call_ && f != NodeTag::call_expression_) return false;
  Node fn = field(first, syn.function);
  if (fn == kNone) return false;
  NodeTag k = tag(fn);
  if (k == NodeTag::identifier_) {
    std::string_view t = text(fn);
    return t == "print" || t == "pprint";
  }
  if (k != NodeTag::attribute_ && k != NodeTag::member_expression_) return false;
  Node obj = field(fn, syn.object);
  if (obj == kNone) return false;
  NodeTag o = tag(obj);
  // The receiver is the name just before the method: `log.info(x)` uses log, `self.logger.info(x)`
  // uses the attribute logger, and `this.logger.info(x)` uses the property logger.
  Node recv = o == NodeTag::identifier_          ? obj
              : o == NodeTag::attribute_         ? field(obj, syn.attribute)
              : o == NodeTag::member_expression_ ? field(obj, syn.property)
                                           : kNone;
  return recv != kNone && is_logging_receiver(text(recv));
}

// For `x = f(a)` followed by `return x`, this gives the node for f(a), so the pair can be treated
// as `return f(a)`. TypeScript needs a declaration with exactly one declarator, and the return
// must return a bare identifier with the same text.
std::optional<Node> Ctx::temp_return(Node first, Node second) const {
  if (tag(second) != NodeTag::return_statement_ || named_count(second) != 1) return std::nullopt;
  Node target = kNone, value = kNone;
  if (python()) {
    if (tag(first) != NodeTag::expression_statement_) return std::nullopt;
    Node a = first_named(first);
    if (a == kNone || tag(a) != NodeTag::assignment_) return std::nullopt;
    target = field(a, syn.left);
    value = field(a, syn.right);
  } else {
    if (tag(first) != NodeTag::lexical_declaration_ || named_count(first) != 1) return std::nullopt;
    Node d = first_named(first);
    if (tag(d) != NodeTag::variable_declarator_) return std::nullopt;
    target = field(d, syn.name_field);
    value = field(d, syn.value);
  }
  // Comprehension values are left to the comprehension rewrite, which turns them into a loop
  // instead.
  if (target == kNone || value == kNone || is_comprehension(tag(value))) return std::nullopt;
  Node returned = first_named(second);
  if (tag(target) != NodeTag::identifier_ || tag(returned) != NodeTag::identifier_) return std::nullopt;
  std::string_view a = text(target), b = text(returned);
  if (a.empty() || a != b) return std::nullopt;
  return value;
}

// Pieces are pushed in source order and reversed by run_tokens, which gives `for left in right :`
// for a comprehension clause.
void Ctx::push_for_header(Node clause) {
  push_tok("for");
  Node left = field(clause, syn.left), right = field(clause, syn.right);
  if (left != kNone) push_node(left, false);
  push_tok("in");
  if (right != kNone) push_node(right, false);
  push_tok(":");
}

void Ctx::push_if_header(Node clause) {
  push_tok("if");
  Node cond = first_named(clause);
  if (cond != kNone) push_node(cond, false);
  push_tok(":");
}

// The statement a loop would use to add one element: `ID [ key ] = value` for a dict, and
// otherwise `ID . ID ( body )`, as in `out.append(body)`.
void Ctx::push_append_stmt(NodeTag kind, Node body) {
  if (kind == NodeTag::dictionary_comprehension_) {
    push_tok("ID");
    push_tok("[");
    Node key = field(body, syn.key), value = field(body, syn.value);
    if (key != kNone) push_node(key, false);
    push_tok("]");
    push_tok("=");
    if (value != kNone) push_node(value, false);
  } else {
    for (std::string_view t : {"ID", ".", "ID", "("}) push_tok(t);
    push_node(body, false);
    push_tok(")");
  }
}

// Rewrites a comprehension as the loop that builds the same collection: an empty collection, then
// each for and if clause header in source order, then the adding statement. Generator expressions
// take the list form.
void Ctx::push_comprehension(Node node) {
  NodeTag k = tag(node);
  if (k == NodeTag::dictionary_comprehension_) {
    push_tok("{");
    push_tok("}");
  } else if (k == NodeTag::set_comprehension_) {
    push_tok("set");
    push_tok("(");
    push_tok(")");
  } else {
    push_tok("[");
    push_tok("]");
  }
  for (Node c = node + 1; c < nodes[node].end; c = nodes[c].end) {
    NodeTag ck = tag(c);
    if (ck == NodeTag::for_in_clause_) push_for_header(c);
    else if (ck == NodeTag::if_clause_) push_if_header(c);
  }
  Node body = field(node, syn.body);
  if (body != kNone) push_append_stmt(k, body);
}

// Pushes the expansion of `node` (in source order, reversed by the caller) or
// appends its token directly.
void Ctx::expand_tokens(Node node, bool skip, Tokens& out) {
  if (is_ignored(node)) return;
  NodeTag k = tag(node);
  switch (k) {
    case NodeTag::block_:
    case NodeTag::statement_block_:
      // With skip set, nested bodies are left out, so a statement's exact form holds only its own
      // tokens; module and program roots are always expanded.
      if (skip) return;
      [[fallthrough]];
    case NodeTag::module_:
    case NodeTag::program_: {
      const Node end = nodes[node].end;
      for (Node c = node + 1; c < end;) {
        Node next = nodes[c].end;
        std::optional<Node> value;
        // Applies the same temporary-return rewrite as the statement listing, so `x = e; return x`
        // and `return e` normalise to the same tokens.
        if (next < end) value = temp_return(c, next);
        if (value) {
          push_tok("return");
          push_node(*value, skip);
          if (!python()) push_tok(";");
          c = nodes[next].end;
        } else {
          push_node(c, skip);
          c = next;
        }
      }
      return;
    }
    case NodeTag::identifier_:
    case NodeTag::property_identifier_:
    case NodeTag::shorthand_property_identifier_:
    case NodeTag::shorthand_property_identifier_pattern_:
    case NodeTag::private_property_identifier_:
    case NodeTag::type_identifier_:
      out.push_back("ID");
      return;
    case NodeTag::integer_:
    case NodeTag::float_:
    case NodeTag::number_:
      out.push_back("NUM");
      return;
    case NodeTag::string_:
    case NodeTag::string_literal_:
    case NodeTag::template_string_:
    case NodeTag::concatenated_string_:
      out.push_back("STR");
      return;
    case NodeTag::list_comprehension_:
    case NodeTag::set_comprehension_:
    case NodeTag::dictionary_comprehension_:
    case NodeTag::generator_expression_:
      push_comprehension(node);
      return;
    case NodeTag::return_statement_: {
      Node c = first_named(node);
      // In Python, `return [..]` becomes `ID = <comprehension> return ID`, matching the loop that
      // fills a variable and then returns it.
      if (python() && c != kNone && is_comprehension(tag(c))) {
        push_tok("ID");
        push_tok("=");
        push_comprehension(c);
        push_tok("return");
        push_tok("ID");
        return;
      }
      break;
    }
    case NodeTag::arrow_function_:
      if (push_arrow(node, skip)) return;
      break;
    case NodeTag::augmented_assignment_:
    case NodeTag::augmented_assignment_expression_: {
      Node left = field(node, syn.left), op = field(node, syn.op), right = field(node, syn.right);
      if (left == kNone || op == kNone || right == kNone) break;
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
  if (is_leaf(node)) {
    out.push_back(leaf(node));
    return;
  }
  for (Node c = node + 1; c < nodes[node].end; c = nodes[c].end) push_node(c, skip);
}

// While statements are listed, an arrow function's expression body is pushed
// between two marks that record where its tokens land (only blocks-skipped
// expansions: those are the ones a statement form is made of).
bool Ctx::push_arrow(Node node, bool skip) {
  // Marks are needed only while statements are listed and only for blocks-skipped expansions; a
  // statement-block body is searched as a sequence instead.
  if (!record_spans || !skip) return false;
  Node body = field(node, syn.body);
  if (body == kNone || tag(body) == NodeTag::statement_block_) return false;
  for (Node c = node + 1; c < nodes[node].end; c = nodes[c].end) {
    if (c != body) {
      push_node(c, skip);
      continue;
    }
    // The open and close marks are handled when they are popped, so they capture out.size() just
    // before and just after the body's tokens.
    push_mark(TokAct::open, c);
    push_node(c, skip);
    push_mark(TokAct::close, c);
  }
  return true;
}

// Pops until the stack is back to base, so the entries beneath it belong to callers and survive;
// each popped node is expanded, and whatever it pushed is reversed so it comes off in source
// order.
void Ctx::run_tokens(size_t base, Tokens& out) {
  while (tok_stack.size() > base) {
    if (out_of_time()) {
      tok_stack.resize(base);
      return;
    }
    TokItem it = tok_stack.back();
    tok_stack.pop_back();
    // Only the first expansion of a node in a listing is recorded (an
    // augmented assignment expands its target twice, identically).
    switch (it.act) {
      case TokAct::token:
        out.push_back(it.tok);
        // Literal tokens take the row of the node expanded most recently.
        if (tok_rows) tok_rows->push_back(cur_row);
        continue;
      case TokAct::open:
        // open only sets the start; close stores the start, the end and the listing together,
        // after which both checks fail for the rest of this listing.
        if (spans[it.node].unit != listing) spans[it.node].begin = static_cast<uint32_t>(out.size());
        continue;
      case TokAct::close:
        if (spans[it.node].unit != listing) spans[it.node] = {spans[it.node].begin, static_cast<uint32_t>(out.size()), listing};
        continue;
      case TokAct::node:
        break;
    }
    size_t mark = tok_stack.size();
    if (tok_rows) {
      cur_row = ts_node_start_point(nodes[it.node].ts).row;
      const size_t before = out.size();
      expand_tokens(it.node, it.skip_blocks, out);
      // Tokens appended directly by expand_tokens get this node's row.
      tok_rows->resize(tok_rows->size() + (out.size() - before), cur_row);
    } else {
      expand_tokens(it.node, it.skip_blocks, out);
    }
    std::reverse(tok_stack.begin() + static_cast<ptrdiff_t>(mark), tok_stack.end());
  }
}

void Ctx::norm_tokens(Node node, Tokens& out, bool skip_blocks) {
  run_pushed(out, [&] { push_node(node, skip_blocks); });
}

void Ctx::comprehension_tokens(Node node, Tokens& out) { run_pushed(out, [&] { push_comprehension(node); }); }
void Ctx::for_header(Node clause, Tokens& out) { run_pushed(out, [&] { push_for_header(clause); }); }
void Ctx::if_header(Node clause, Tokens& out) { run_pushed(out, [&] { push_if_header(clause); }); }
void Ctx::append_stmt(NodeTag kind, Node body, Tokens& out) { run_pushed(out, [&] { push_append_stmt(kind, body); }); }

}  // namespace velmora
