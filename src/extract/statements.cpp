// Statement sequences: every statement of a unit in pre-order, each as its
// exact form (own tokens, nested bodies left out) and its shape (its kind and
// the kinds along its main expression). Temporaries returned right away and
// Python comprehensions are listed as the statements they stand for.
#include "extract/extract_ctx.h"

namespace velmora {

namespace {

// kSearch scans a node's children for statements; kStmt lists one statement and then searches
// inside it; kPair lists an assignment and the return of its target as one return statement;
// kArrow lists an arrow function's expression body as an implicit return.
enum Act : uint8_t { kSearch, kStmt, kPair, kArrow };

bool is_sequence(NodeTag k) { return k == NodeTag::block_ || k == NodeTag::module_ || k == NodeTag::program_ || k == NodeTag::statement_block_; }
bool is_body(NodeTag k) { return k == NodeTag::block_ || k == NodeTag::statement_block_; }

void push_all(Tokens& out, std::initializer_list<std::string_view> toks) { out.insert(out.end(), toks); }

}  // namespace

// Follows the main expression downward: the first of the right, value, argument and condition
// fields, else the first named child that is not a body, comment or identifier. With limit 3, `x =
// f(y)` gives expression_statement, assignment, call: the statement has none of those fields, so
// its assignment child is taken, then the assignment's right side.
void Ctx::shape_of(Node node, Tokens& out, size_t limit) const {
  if (limit == 0) return;
  out.push_back(kind_name(node));
  Node cur = node;
  for (size_t n = 1; n < limit; ++n) {
    Node next = kNone;
    for (TSFieldId f : {syn.right, syn.value, syn.argument, syn.condition}) {
      next = field(cur, f);
      if (next != kNone) break;
    }
    for (Node c = cur + 1; next == kNone && c < nodes[cur].end; c = nodes[c].end) {
      NodeTag k = tag(c);
      if (named(c) && !is_body(k) && k != NodeTag::comment_ && k != NodeTag::identifier_) next = c;
    }
    // A body ends the chain, so the statements inside it, which are listed on their own, never
    // leak into this shape.
    if (next == kNone || is_body(tag(next))) return;
    out.push_back(kind_name(next));
    cur = next;
  }
}

bool Ctx::comprehension_stmts(Node node, StmtList& out) {
  if (!python()) return false;
  Node comp = kNone, left = kNone;
  NodeTag k = tag(node);
  if (k == NodeTag::expression_statement_) {
    Node a = first_named(node);
    if (a == kNone || tag(a) != NodeTag::assignment_) return false;
    left = field(a, syn.left);
    comp = field(a, syn.right);
    if (left == kNone) return false;
  } else if (k == NodeTag::return_statement_) {
    comp = first_named(node);
  } else {
    return false;
  }
  if (comp == kNone || !is_comprehension(tag(comp))) return false;

  Tokens& items = out.items;
  // A returned comprehension has no target, so ID stands for the result variable, matching `ID =
  // []` in the written-out loop.
  if (left == kNone) items.push_back("ID");
  else norm_tokens(left, items, true);
  push_all(items, {"=", "[", "]"});
  out.end_form();
  push_all(items, {"expression_statement", "assignment", "list"});
  out.end_form();

  for (Node c = comp + 1; c < nodes[comp].end; c = nodes[c].end) {
    NodeTag ck = tag(c);
    if (ck != NodeTag::for_in_clause_ && ck != NodeTag::if_clause_) continue;
    bool is_for = ck == NodeTag::for_in_clause_;
    if (is_for) for_header(c, items);
    else if_header(c, items);
    out.end_form();
    items.push_back(is_for ? "for_statement" : "if_statement");
    Node sub = is_for ? field(c, syn.right) : first_named(c);
    if (sub != kNone) shape_of(sub, items, 3);
    out.end_form();
  }
  Node body = field(comp, syn.body);
  if (body != kNone) {
    append_stmt(tag(comp), body, items);
    out.end_form();
    push_all(items, {"expression_statement", "call", "attribute"});
    out.end_form();
  }
  if (left == kNone) {
    push_all(items, {"return", "ID"});
    out.end_form();
    items.push_back("return_statement");
    out.end_form();
  }
  return true;
}

void Ctx::statements(Node root, StmtList& out) {
  // Pre-order on an explicit stack: a statement is listed when its task comes
  // off the stack, and the search below it is pushed on top, so it finishes
  // before the next sibling's statement.
  size_t base = stmt_stack.size();
  stmt_stack.push_back({root, kNone, kSearch});
  Tokens& items = out.items;
  // record_spans makes push_arrow mark where arrow bodies land, and a fresh listing number keeps
  // spans recorded by earlier calls from matching.
  record_spans = true;
  ++listing;
  while (stmt_stack.size() > base) {
    if (out_of_time()) {
      // Only this call's tasks are dropped; entries below base belong to an enclosing call.
      stmt_stack.resize(base);
      break;
    }
    StmtTask t = stmt_stack.back();
    stmt_stack.pop_back();
    switch (t.act) {
      case kStmt:
        if (!comprehension_stmts(t.node, out)) {
          norm_tokens(t.node, items, true);
          out.end_form();
          shape_of(t.node, items);
          out.end_form();
        }
        // Pushed after the forms are written, so the nested statements come next, before any later
        // sibling.
        stmt_stack.push_back({t.node, kNone, kSearch});
        continue;
      case kPair:
        items.push_back("return");
        norm_tokens(t.value, items, true);
        if (!python()) items.push_back(";");
        out.end_form();
        items.push_back("return_statement");
        shape_of(t.value, items, 3);
        out.end_form();
        continue;
      case kArrow: {
        // The body's tokens usually sit in the enclosing statement already.
        if (const Span& span = spans[t.node]; span.unit == listing) {
          out.reuse_form(span.begin, span.end);
        } else {
          norm_tokens(t.node, items, true);
          out.end_form();
        }
        items.push_back("return");
        Tokens parts;
        shape_of(t.node, parts);
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) {
          if (i) joined += '>';
          joined += parts[i];
        }
        // The shape becomes one token, with its kinds joined by '>'; the string is kept in
        // out.joined, and items refers to that stored copy.
        items.push_back(out.joined.emplace_back(std::move(joined)));
        out.end_form();
        stmt_stack.push_back({t.node, kNone, kSearch});
        continue;
      }
      case kSearch:
        break;
    }
    NodeTag k = tag(t.node);
    bool seq = is_sequence(k);
    Node arrow_body = k == NodeTag::arrow_function_ ? field(t.node, syn.body) : kNone;
    const Node end = nodes[t.node].end;
    size_t mark = stmt_stack.size();
    for (Node c = t.node + 1; c < end;) {
      Node next = nodes[c].end;
      if (is_ignored(c)) {
        c = next;
        continue;
      }
      if (seq && named(c)) {
        std::optional<Node> value;
        // A statement followed by a return of the variable it just set is consumed together with
        // that return as one kPair.
        if (next < end) value = temp_return(c, next);
        if (value) {
          stmt_stack.push_back({c, *value, kPair});
          next = nodes[next].end;
        } else {
          stmt_stack.push_back({c, kNone, kStmt});
        }
      } else if (c == arrow_body && tag(c) != NodeTag::statement_block_) {
        stmt_stack.push_back({c, kNone, kArrow});
      } else {
        stmt_stack.push_back({c, kNone, kSearch});
      }
      c = next;
    }
    // Children were pushed in source order; reversing them puts the first on top, so they pop in
    // source order.
    std::reverse(stmt_stack.begin() + static_cast<std::ptrdiff_t>(mark), stmt_stack.end());
  }
  record_spans = false;
}

}  // namespace velmora
