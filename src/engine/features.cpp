// Feature sets of a unit: counts of the named syntax kinds it uses, its
// number and short string literals, the names it calls and the members it
// touches. Sets are filled unordered here and sorted once by emit.
#include "engine/extract_ctx.h"
#include "engine/naming.h"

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

std::optional<std::string_view> Ctx::callee_name(TSNode fn) {
  TSNode n{};
  switch (tag(fn)) {
    case K::identifier_:
    case K::property_identifier_: n = fn; break;
    case K::attribute_: n = field(fn, syn.attribute); break;
    case K::member_expression_: n = field(fn, syn.property); break;
    default: return std::nullopt;
  }
  if (ts_node_is_null(n)) return std::nullopt;
  uint32_t b = ts_node_start_byte(n), e = ts_node_end_byte(n);
  std::string_view t = text(n);
  if (t.empty() && b != e) return std::nullopt;  // not valid UTF-8
  return t;
}

void Ctx::collect_features(TSNode root, Features& f) {
  // Order does not matter for sets and counts: a plain explicit-stack walk.
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    if (is_ignored(node)) continue;
    K k = tag(node);
    switch (k) {
      case K::call_:
      case K::call_expression_: {
        TSNode fn = field(node, syn.function);
        if (ts_node_is_null(fn)) break;
        if (auto name = callee_name(fn)) {
          std::string low = to_lower(*name);
          f.api.push_back(low);
          f.callees.push_back(std::move(low));
        }
        break;
      }
      case K::attribute_:
      case K::member_expression_: {
        TSNode m = field(node, k == K::attribute_ ? syn.attribute : syn.property);
        if (!ts_node_is_null(m)) f.api.push_back(to_lower(text(m)));
        break;
      }
      case K::integer_:
      case K::float_:
      case K::number_: {
        std::string_view t = text(node);
        if (t != "0" && t != "1" && t != "2" && t != "-1") f.literals.emplace_back(t);
        continue;
      }
      case K::string_:
      case K::string_literal_:
      case K::template_string_:
      case K::concatenated_string_: {
        std::string_view t = strip_quotes(text(node));
        if (!t.empty() && t.size() <= 24 && t.find('{') == std::string_view::npos) f.literals.push_back(to_lower(t));
        continue;
      }
      default:
        break;
    }
    if (ts_node_child_count(node) == 0) continue;
    switch (k) {
      case K::if_clause_: f.count(syn.if_statement); break;
      case K::for_in_clause_: f.count(syn.for_statement); break;
      case K::list_comprehension_:
      case K::set_comprehension_:
      case K::dictionary_comprehension_:
      case K::generator_expression_: break;
      default:
        if (ts_node_is_named(node)) f.count(kind_of(node));
    }
    children(node, kids);
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
}

}  // namespace velmora
