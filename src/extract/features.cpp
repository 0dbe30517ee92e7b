// Feature sets of a unit: counts of the named syntax kinds it uses, its
// number and short string literals, the names it calls and the members it
// touches. Sets are filled unordered here and sorted once by emit.
#include "extract/extract_ctx.h"
#include "extract/naming.h"

namespace velmora {

namespace {

// A string literal without its quotes (any mix of ", ' and ` at either end).
std::string_view strip_quotes(std::string_view s) {
  auto quote = [](char c) { return c == '"' || c == '\'' || c == '`'; };
  while (!s.empty() && quote(s.front())) s.remove_prefix(1);
  while (!s.empty() && quote(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string_view> Ctx::callee_name(Node fn) const {
  Node n = kNone;
  switch (tag(fn)) {
    case NodeTag::identifier_:
    case NodeTag::property_identifier_: n = fn; break;
    case NodeTag::attribute_: n = field(fn, syn.attribute); break;
    case NodeTag::member_expression_: n = field(fn, syn.property); break;
    default: return std::nullopt;
  }
  if (n == kNone) return std::nullopt;
  std::string_view t = text(n);
  if (t.empty() && start_byte(n) != end_byte(n)) return std::nullopt;  // not valid UTF-8
  return t;
}

void Ctx::collect_features(Node root, Features& f) const {
  // Order does not matter for sets and counts: a loop over the subtree in
  // index order that jumps over what is not visited.
  for (Node node = root; node < nodes[root].end;) {
    const Node skip = nodes[node].end;
    if (is_ignored(node)) {
      node = skip;
      continue;
    }
    NodeTag k = tag(node);
    switch (k) {
      case NodeTag::call_:
      case NodeTag::call_expression_: {
        Node fn = field(node, syn.function);
        if (fn == kNone) break;
        if (auto name = callee_name(fn)) {
          const Features::Piece low = f.keep_lower(*name);
          f.api.push_back(low);
          f.callees.push_back(low);
        }
        break;
      }
      case NodeTag::attribute_:
      case NodeTag::member_expression_: {
        Node m = field(node, k == NodeTag::attribute_ ? syn.attribute : syn.property);
        if (m != kNone) f.api.push_back(f.keep_lower(text(m)));
        break;
      }
      case NodeTag::integer_:
      case NodeTag::float_:
      case NodeTag::number_: {
        std::string_view t = text(node);
        if (t != "0" && t != "1" && t != "2" && t != "-1") f.literals.push_back(f.keep(t));
        node = skip;
        continue;
      }
      case NodeTag::string_:
      case NodeTag::string_literal_:
      case NodeTag::template_string_:
      case NodeTag::concatenated_string_: {
        std::string_view t = strip_quotes(text(node));
        if (!t.empty() && t.size() <= 24 && t.find('{') == std::string_view::npos) f.literals.push_back(f.keep_lower(t));
        node = skip;
        continue;
      }
      default:
        break;
    }
    if (!is_leaf(node)) {  // leaves are never counted
      switch (k) {
        case NodeTag::if_clause_: f.count(syn.if_statement); break;
        case NodeTag::for_in_clause_: f.count(syn.for_statement); break;
        case NodeTag::list_comprehension_:
        case NodeTag::set_comprehension_:
        case NodeTag::dictionary_comprehension_:
        case NodeTag::generator_expression_: break;
        default:
          if (named(node)) f.count(kind_of(node));
      }
    }
    ++node;
  }
}

}  // namespace velmora
