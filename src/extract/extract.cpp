/*
 * Turns source text into Units, the records the matcher compares. Per-language Syntax tables,
 * built once, map each tree-sitter symbol to a NodeTag, name, normalized leaf and kind id, and
 * hold the field ids the walks need. A per-thread parser parses each file under a FileBudget of
 * processor time. The parser's progress callback polls that budget, and so does Ctx::out_of_time
 * during extraction; once it is spent the file yields no units. Ctx flattens the tree into a
 * pre-order array. walk classifies nodes into functions, classes, methods and values, and emit
 * computes each unit's tokens, k-gram hashes, statement hashes, kind counts and name words.
 */
#include "extract/extract.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "extract/extract_ctx.h"
#include "extract/fingerprint.h"
#include "extract/naming.h"
#include "base/text.h"

namespace velmora {

namespace {

// The X-macro expands to one (tag, name) pair per syntax kind, the name being the kind's own
// spelling. build_syntax matches these names against the grammar's symbol names.
constexpr std::pair<NodeTag, std::string_view> kKindNames[] = {
#define VELMORA_NAME(k) {NodeTag::k##_, #k},
    VELMORA_SYNTAX_KINDS(VELMORA_NAME)
#undef VELMORA_NAME
};

// The tables have symbol_count + 1 slots. The extra last slot is for the symbol read as
// TSSymbol(-1), the one error nodes carry. Any symbol whose name matches no kind keeps
// NodeTag::other.
Syntax build_syntax(Lang lang) {
  const TSLanguage* tl = language_of(lang);
  Syntax s;
  const uint32_t n = ts_language_symbol_count(tl);
  s.tag.assign(n + 1, NodeTag::other);
  s.name.resize(n + 1);
  s.leaf.resize(n + 1);
  s.kind.resize(n + 1);
  for (uint32_t slot = 0; slot <= n; ++slot) {
    TSSymbol sym = slot < n ? static_cast<TSSymbol>(slot) : static_cast<TSSymbol>(-1);  // -1: error nodes
    std::string_view name = ts_language_symbol_name(tl, sym);
    for (const auto& [k, kn] : kKindNames)
      if (kn == name) s.tag[slot] = k;
    // JavaScript's class field is TypeScript's public_field_definition.
    if (lang == Lang::JavaScript && name == "field_definition") s.tag[slot] = NodeTag::public_field_definition_;
    s.name[slot] = name;
    s.leaf[slot] = norm_leaf(name);
    s.kind[slot] = kind_id(lang, sym);
  }
  auto named_kind = [&](std::string_view name) {
    TSSymbol sym = ts_language_symbol_for_name(tl, name.data(), static_cast<uint32_t>(name.size()), true);
    // ts_language_symbol_for_name returns 0 for an unknown name, and that is mapped to kNoKind.
    return sym == 0 ? kNoKind : kind_id(lang, sym);
  };
  s.if_statement = named_kind("if_statement");
  s.for_statement = named_kind("for_statement");
  const std::pair<TSFieldId Syntax::*, std::string_view> fields[] = {
      {&Syntax::name_field, "name"},         {&Syntax::body, "body"},         {&Syntax::left, "left"},
      {&Syntax::right, "right"},       {&Syntax::value, "value"},       {&Syntax::op, "operator"},
      {&Syntax::function, "function"}, {&Syntax::object, "object"},     {&Syntax::attribute, "attribute"},
      {&Syntax::property, "property"}, {&Syntax::key, "key"},           {&Syntax::argument, "argument"},
      {&Syntax::condition, "condition"},
  };
  // A field missing from the grammar gets id 0, which Ctx::field treats as "no such child".
  for (const auto& [member, fname] : fields)
    s.*member = ts_language_field_id_for_name(tl, fname.data(), static_cast<uint32_t>(fname.size()));
  // A JavaScript class field names itself through the property field, while the other grammars use
  // the name field. classify reads field_name for public_field_definition nodes.
  s.field_name = lang == Lang::JavaScript ? s.property : s.name_field;
  return s;
}

bool is_function_value(NodeTag k) { return k == NodeTag::function_ || k == NodeTag::arrow_function_ || k == NodeTag::function_expression_; }

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// Backslashes are turned into slashes first, so Windows paths split the same way. Any path
// component equal to a test directory name matches, including the last one. Otherwise only the
// file name is checked: "pkg\\tests\\a.py" matches on "tests", and "pkg/foo_test.py" matches on
// its suffix.
bool is_test_path(std::string_view file) {
  std::string path(file);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string_view p = path;
  std::string_view last;
  for (size_t i = 0;;) {
    size_t j = p.find('/', i);
    std::string_view part = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (part == "e2e" || part == "test" || part == "spec" || part == "tests" || part == "__tests__") return true;
    last = part;
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return last.starts_with("test_") || last == "conftest.py" || ends_with(last, "_test.py") ||
         last.find(".test.") != std::string_view::npos || last.find(".spec.") != std::string_view::npos;
}

// The prefix check is case-sensitive and takes no word boundary, so "Testing" matches and "test"
// alone does not.
bool is_test_name(std::string_view name) { return name.starts_with("test_") || name.starts_with("Test"); }

namespace {

// Appends the sorted (hash, count) multiset of `hashes` to `out`.
HashCounts count_hashes(std::vector<uint64_t> hashes) {
  // Sorting puts equal hashes next to each other, so one pass can count runs: {5, 3, 5} becomes
  // {(3, 1), (5, 2)}.
  std::sort(hashes.begin(), hashes.end());
  HashCounts out;
  for (uint64_t h : hashes) {
    if (!out.empty() && out.back().first == h) ++out.back().second;
    else out.emplace_back(h, 1);
  }
  return out;
}

std::vector<std::string> sorted_set(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The thread's parser, created once and kept: a parse never depends on the
// parser's earlier inputs.
struct ThreadParser {
  // One parser per thread. Its destructor frees it when the thread ends.
  TSParser* parser = ts_parser_new();
  ~ThreadParser() { ts_parser_delete(parser); }
};

// The processor time a file may take, parse and extraction together: ten
// times the usual rate and two seconds more. Some inputs make a grammar's
// scanner quadratic (the Python one rescans every following comment line at
// each line end inside a block: 100,000 such lines would take minutes), and
// the statement forms of deeply nested arrow functions must each be hashed in
// full; such a file is given up and yields no units, like an unreadable one,
// instead of stalling the whole run.
constexpr double kParseSeconds = 2.0, kParseSecondsPerMiB = 1.0;

double seconds_of(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// For example, a 512 KiB file gets 2 + 0.5 = 2.5 seconds.
double budget_for(std::string_view src) {
  return kParseSeconds + kParseSecondsPerMiB * static_cast<double>(src.size()) / (1024.0 * 1024.0);
}

// Parses `src` unless `budget` runs out first.
TSTree* parse_within(TSParser* parser, std::string_view src, const FileBudget& budget);

}  // namespace

// The parser reports every hundred steps. The wall clock is cheap to read;
// the thread's processor time, which a busy machine does not inflate, is
// read only once the wall clock says the budget may be spent.
struct FileBudget {
  // The allowed seconds and the two clock readings taken at construction. A budget's time runs
  // from when it is created, not from when parsing starts.
  double seconds, cpu_start, wall_start;

  explicit FileBudget(double seconds)
      : seconds(seconds), cpu_start(seconds_of(CLOCK_THREAD_CPUTIME_ID)), wall_start(seconds_of(CLOCK_MONOTONIC)) {}

  // The budget counts as spent only when both wall-clock and thread processor time exceed it. The
  // cheaper wall check short-circuits most calls.
  bool spent() const {
    if (seconds_of(CLOCK_MONOTONIC) - wall_start <= seconds) return false;
    return seconds_of(CLOCK_THREAD_CPUTIME_ID) - cpu_start > seconds;
  }
};

// A fresh budget is made per call, sized by the file's length.
TSTree* parse_in_budget(TSParser* parser, std::string_view src) {
  return parse_within(parser, src, FileBudget(budget_for(src)));
}

namespace {

TSTree* parse_within(TSParser* parser, std::string_view src, const FileBudget& budget) {
  // The read callback hands tree-sitter the rest of the buffer from the requested byte. A zero
  // length tells tree-sitter the input has ended.
  TSInput in{&src,
             [](void* payload, uint32_t byte, TSPoint, uint32_t* length) -> const char* {
               std::string_view s = *static_cast<std::string_view*>(payload);
               if (byte >= s.size()) {
                 *length = 0;
                 return "";
               }
               *length = static_cast<uint32_t>(s.size() - byte);
               return s.data() + byte;
             },
             TSInputEncodingUTF8, nullptr};
  // The progress callback returns true to stop the parse. The const_cast is only there to fit the
  // void* payload; spent() is const and changes nothing.
  TSParseOptions options{const_cast<FileBudget*>(&budget), [](TSParseState* state) {
                           return static_cast<const FileBudget*>(state->payload)->spent();
                         }};
  // A parse that the budget stopped returns a null tree.
  TSTree* tree = ts_parser_parse_with_options(parser, nullptr, in, options);
  // A stopped parse stays in the parser to be resumed: the next file must
  // start afresh.
  if (!tree) ts_parser_reset(parser);
  return tree;
}

// Parses `src` and runs `body(ctx, root)` within `seconds` of processor
// time for both; false when the parser gives no tree or the budget runs out
// (then `out` holds nothing of this file).
template <class F>
bool with_tree(std::string_view file, Lang lang, std::string_view src, std::vector<Unit>& out, bool keep_tokens,
               double seconds, F body) {
  // The parser and scratch buffers are kept per thread and reused across files. Ctx works on
  // references into the scratch, so one thread must not extract two files at once.
  thread_local ThreadParser tp;
  thread_local Scratch scratch;
  // A language the parser can't load gives no units, the same as a failed parse.
  if (!ts_parser_set_language(tp.parser, language_of(lang))) return false;
  // One budget covers parsing and extraction together: whatever time the parse uses is gone when
  // the walk begins.
  const FileBudget budget(seconds);
  TSTree* tree = parse_within(tp.parser, src, budget);
  if (!tree) return false;
  bool given_up = false;
  {
    // Ctx lives in its own scope because its flat nodes hold TSNodes of this tree. It must be gone
    // before ts_tree_delete frees the tree.
    Ctx ctx(file, src, &out, lang, ts_tree_root_node(tree), scratch);
    ctx.keep_tokens = keep_tokens;
    ctx.budget = &budget;
    // Node 0 is the root, since the flat array is in pre-order.
    if (!ctx.ignore_file) body(ctx, Node{0});
    given_up = ctx.given_up;
  }
  ts_tree_delete(tree);
  // Units emitted before the budget ran out are dropped, so a file gives all of its units or none.
  if (given_up) out.clear();
  return !given_up;
}

}  // namespace

// The tables are built once, on first use. They are indexed by the Lang value, so their order here
// must match the Lang enumeration.
const Syntax& syntax_of(Lang lang) {
  static const std::array<Syntax, kLangCount> tables = {build_syntax(Lang::Python), build_syntax(Lang::TypeScript),
                                                        build_syntax(Lang::Tsx), build_syntax(Lang::JavaScript)};
  return tables[static_cast<size_t>(lang)];
}

void Features::count(KindId id) {
  if (id == kNoKind) return;
  // The array grows to 64 slots past the id, so nearby new ids need no further resize.
  if (id >= kind_counts.size()) kind_counts.resize(id + 64u, 0);
  // touched records each id on its first count, so clear() can reset just those slots instead of
  // the whole array.
  if (kind_counts[id]++ == 0) touched.push_back(id);
}

// A Piece is an offset and length into text, not a pointer, so it stays valid when text grows and
// reallocates.
Features::Piece Features::keep(std::string_view s) {
  const auto at = static_cast<uint32_t>(text.size());
  text.append(s);
  return {at, static_cast<uint32_t>(s.size())};
}

Features::Piece Features::keep_lower(std::string_view s) {
  const auto at = static_cast<uint32_t>(text.size());
  append_lower(text, s);
  // The length is measured after appending, since the lowered text is not assumed to keep the
  // input's byte length.
  return {at, static_cast<uint32_t>(text.size() - at)};
}

std::vector<std::string> Features::sorted_set(const std::vector<Piece>& pieces) const {
  // The view buffer is thread-local and reused. Sorting and deduplicating views avoids copying
  // strings until the final set is built.
  thread_local std::vector<std::string_view> views;
  views.clear();
  for (Piece p : pieces) views.push_back(view(p));
  std::sort(views.begin(), views.end());
  return std::vector<std::string>(views.begin(), std::unique(views.begin(), views.end()));
}

// Only the touched counters are zeroed, and every container keeps its capacity for the next unit.
void Features::clear() {
  for (KindId id : touched) kind_counts[id] = 0;
  touched.clear();
  text.clear();
  literals.clear();
  api.clear();
  callees.clear();
}

// The containers are borrowed from Scratch, and the tree is flattened into nodes at once. spans
// gets one empty entry per node, and suppression comments are gathered before any walk.
Ctx::Ctx(std::string_view file, std::string_view src, std::vector<Unit>* out, Lang lang, TSNode root, Scratch& s)
    : file(file),
      src(src),
      out(out),
      lang(lang),
      syn(syntax_of(lang)),
      test_path(is_test_path(file)),
      nodes(s.nodes),
      tok_stack(s.tok_stack),
      stmt_stack(s.stmt_stack),
      tokens(s.tokens),
      stmts(s.stmts),
      stmt_bytes(s.stmt_bytes),
      spans(s.spans),
      features(s.features) {
  flatten_tree(root, syn, nodes);
  spans.assign(nodes.size(), Span{});
  find_suppressions();
}

// Work is counted in steps, and the clock is read only when the total crosses a multiple of 4096.
// For example, 4000 + 200 crosses it and checks the clock, while 4000 + 50 does not. Once given
// up, the answer stays true. Without a budget it never gives up.
bool Ctx::out_of_time(uint32_t steps) {
  if (given_up) return true;
  const uint32_t before = work;
  work += steps;
  if ((before >> 12) == (work >> 12)) return false;
  given_up = budget && budget->spent();
  return given_up;
}

Node Ctx::first_named(Node n) const {
  // Children are visited by jumping from each child to its end index, which is where its next
  // sibling starts in pre-order.
  for (Node c = n + 1; c < nodes[n].end; c = nodes[c].end)
    if (nodes[c].named) return c;
  return kNone;
}

size_t Ctx::named_count(Node n) const {
  size_t k = 0;
  for (Node c = n + 1; c < nodes[n].end; c = nodes[c].end) k += nodes[c].named;
  return k;
}

// tree-sitter finds the field child as a TSNode, which is then matched by id against the direct
// children to get its flat index. A leaf, field id 0 or a missing child gives kNone.
Node Ctx::field(Node n, TSFieldId f) const {
  if (f == 0 || is_leaf(n)) return kNone;
  TSNode r = ts_node_child_by_field_id(nodes[n].ts, f);
  if (ts_node_is_null(r)) return kNone;
  for (Node c = n + 1; c < nodes[n].end; c = nodes[c].end)
    if (nodes[c].ts.id == r.id) return c;
  return kNone;
}

// A range outside the source, or bytes that aren't valid UTF-8, give an empty view instead of raw
// bytes.
std::string_view Ctx::text(Node n) const {
  uint32_t b = start_byte(n), e = end_byte(n);
  if (b > e || e > src.size()) return {};
  std::string_view t = src.substr(b, e - b);
  return is_valid_utf8(t) ? t : std::string_view();
}

// True for `const x = …` directly in the program, and for `export const x = …`. A declaration
// inside a function or block is not module level.
bool Ctx::is_module_level(Node node) const {
  Node decl = parent(node);
  if (decl == kNone || tag(decl) != NodeTag::lexical_declaration_) return false;
  Node up = parent(decl);
  if (up == kNone) return false;
  if (tag(up) == NodeTag::program_) return true;
  Node top = parent(up);
  return tag(up) == NodeTag::export_statement_ && top != kNone && tag(top) == NodeTag::program_;
}

// CommonJS at the top level of a JavaScript file: `exports.x = function…`,
// `module.exports.x = …` and `module.exports = function…` are the file's
// functions, named after the property (or the function's own name).
std::optional<Found> Ctx::commonjs_export(Node node) {
  if (parent(node) == kNone || tag(parent(node)) != NodeTag::program_) return std::nullopt;
  Node a = first_named(node);
  if (a == kNone || tag(a) != NodeTag::assignment_expression_) return std::nullopt;
  Node left = field(a, syn.left), right = field(a, syn.right);
  if (left == kNone || right == kNone || tag(left) != NodeTag::member_expression_ || !is_function_value(tag(right)))
    return std::nullopt;
  Node object = field(left, syn.object), property = field(left, syn.property);
  if (object == kNone || property == kNone) return std::nullopt;
  std::string_view o = text(object), p = text(property);
  // `module.exports = function f() {}` is named f, its own name. Without an own name it takes the
  // property text, "exports". `exports.parse = function () {}` is named "parse".
  bool to_module = o == "module" && p == "exports";
  if (o != "exports" && o != "module.exports" && !to_module) return std::nullopt;
  Node own = field(right, syn.name_field);
  std::string name(to_module && own != kNone ? text(own) : p);
  return Found{std::move(name), UnitKind::Function, right};
}

// Decides whether a node starts a unit, and with which name, kind and node. The language picks
// which node types count: Python definitions and top-level assignments, or JS/TS declarations,
// methods and function-valued variables and fields.
std::optional<Found> Ctx::classify(Node node) {
  auto named = [&](UnitKind kind) -> std::optional<Found> {
    Node name = field(node, tag(node) == NodeTag::public_field_definition_ ? syn.field_name : syn.name_field);
    if (name == kNone) return std::nullopt;
    return Found{std::string(text(name)), kind, node};
  };
  switch (tag(node)) {
    case NodeTag::function_definition_:
      return python() ? named(UnitKind::Function) : std::nullopt;
    case NodeTag::class_definition_:
      return python() ? named(UnitKind::Class) : std::nullopt;
    case NodeTag::expression_statement_: {
      // In JavaScript, expression statements count only as CommonJS exports. The Python path below
      // never runs for them.
      if (lang == Lang::JavaScript) return commonjs_export(node);
      if (!python() || parent(node) == kNone || tag(parent(node)) != NodeTag::module_) return std::nullopt;
      Node a = first_named(node);
      if (a == kNone || tag(a) != NodeTag::assignment_) return std::nullopt;
      Node left = field(a, syn.left), right = field(a, syn.right);
      if (left == kNone || tag(left) != NodeTag::identifier_ || right == kNone) return std::nullopt;
      NodeTag r = tag(right);
      // A top-level Python `name = …` counts only when the value is a call, list, dict or set.
      // Plain literals and other expressions are skipped.
      if (r != NodeTag::call_ && r != NodeTag::list_ && r != NodeTag::dictionary_ && r != NodeTag::set_) return std::nullopt;
      return Found{std::string(text(left)), UnitKind::Value, node};
    }
    case NodeTag::function_declaration_:
    case NodeTag::generator_function_declaration_:
    case NodeTag::method_definition_:
      return python() ? std::nullopt : named(UnitKind::Function);
    case NodeTag::class_declaration_:
    case NodeTag::abstract_class_declaration_:
      return python() ? std::nullopt : named(UnitKind::Class);
    case NodeTag::variable_declarator_:
    case NodeTag::public_field_definition_: {
      if (python()) return std::nullopt;
      Node value = field(node, syn.value);
      if (value == kNone) return std::nullopt;
      NodeTag v = tag(value);
      if (is_function_value(v)) return named(UnitKind::Function);
      bool object_like = v == NodeTag::object_ || v == NodeTag::new_expression_ || v == NodeTag::call_expression_;
      // A function value makes a Function anywhere. An object, `new` or call value makes a Value
      // only for a module-level variable, never for a class field.
      if (tag(node) == NodeTag::variable_declarator_ && object_like && is_module_level(node)) return named(UnitKind::Value);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Pre-order is index order, so both walks are loops that jump over the
// subtree of every unit they emit.
void Ctx::walk(Node root) {
  // A node that is not a unit advances by one, which descends into its children. A unit jumps past
  // its subtree, so functions nested in a function are part of it rather than units of their own.
  for (Node n = root; n < nodes[root].end;) {
    std::optional<Found> found = classify(n);
    if (!found) {
      ++n;
      continue;
    }
    bool is_class = found->kind == UnitKind::Class;
    emit(found->kind, std::move(found->name), found->node);
    if (given_up) return;
    // A class is emitted whole, and then its members are emitted as well.
    if (is_class) walk_class_members(n);
    n = nodes[n].end;
  }
}

// Every function or value found inside the class becomes a Method unit, whatever kind classify
// gave it. Each is then skipped over whole, so its own nested functions are not emitted
// separately.
void Ctx::walk_class_members(Node cls) {
  for (Node n = cls + 1; n < nodes[cls].end;) {
    std::optional<Found> found = classify(n);
    if (!found) {
      ++n;
      continue;
    }
    // A class nested in a class is dropped with everything in it.
    if (found->kind != UnitKind::Class) emit(UnitKind::Method, std::move(found->name), n);
    if (given_up) return;
    n = nodes[n].end;
  }
}

namespace {

// Data-only class: every member of the body is a field or a bare string,
// ellipsis or assignment (comments, decorators and pass skipped), at least one.
bool is_data_only(const Ctx& ctx, Node cls) {
  Node body = ctx.field(cls, ctx.syn.body);
  if (body == kNone) return false;
  size_t counted = 0;
  for (Node m = body + 1; m < ctx.nodes[body].end; m = ctx.nodes[m].end) {
    // Unnamed children such as punctuation are skipped without being counted.
    if (!ctx.named(m)) continue;
    switch (ctx.tag(m)) {
      case NodeTag::comment_:
      case NodeTag::decorator_:
      case NodeTag::pass_statement_:
        continue;
      case NodeTag::public_field_definition_:
      case NodeTag::property_signature_: {
        Node v = ctx.field(m, ctx.syn.value);
        if (v != kNone && is_function_value(ctx.tag(v))) return false;
        ++counted;
        continue;
      }
      case NodeTag::expression_statement_: {
        Node first = ctx.first_named(m);
        if (first == kNone) return false;
        NodeTag f = ctx.tag(first);
        if (f != NodeTag::string_ && f != NodeTag::ellipsis_ && f != NodeTag::assignment_ && f != NodeTag::concatenated_string_) return false;
        ++counted;
        continue;
      }
      default:
        return false;
    }
  }
  return counted > 0;
}

}  // namespace

// Builds one Unit from a node and appends it to out. It stops early for short values, suppressed
// nodes, or a budget spent while hashing statements.
void Ctx::emit(UnitKind kind, std::string name, Node node) {
  const uint32_t start_row = ts_node_start_point(nodes[node].ts).row;
  const uint32_t end_row = ts_node_end_point(nodes[node].ts).row;
  uint32_t lines = end_row - start_row + 1;
  // For example, a three-line dictionary assignment yields no unit, while a four-line one does.
  if (kind == UnitKind::Value && lines < 4) return;
  if (!ignores.empty() && suppressed(node)) {
    silenced_rows.emplace_back(start_row, end_row);
    return;
  }

  // features and tokens are shared scratch, so they are reset for every unit.
  features.clear();
  collect_features(node, features);
  tokens.clear();
  norm_tokens(node, tokens, false);

  Unit u;
  // The same token stream is hashed twice: as 4-token k-grams and, more loosely, as 2-token
  // k-grams.
  u.kgrams = kgram_hashes_static(tokens, 4);
  u.loose_kgrams = kgram_hashes_static(tokens, 2);

  stmts.clear();
  statements(node, stmts);
  // Forms of nested statements overlap (an arrow function's body is inside
  // the statement that holds it), so the stream is written out once and each
  // form hashed in place.
  serialize_items(stmts.items, stmt_bytes);
  std::vector<uint64_t> exact, shape;
  exact.reserve(stmts.size());
  shape.reserve(stmts.size());
  // forms holds two forms per statement: index 2s is the exact form and 2s+1 the shape. Hashing a
  // form costs (bytes / 64 + 1) work steps, capped at 2^20. For example, a 6400-byte form costs
  // 101 steps.
  auto hash_form = [&](size_t j) {
    auto [from, to] = stmts.forms[j];
    out_of_time(static_cast<uint32_t>(std::min<size_t>((stmt_bytes.ends[to] - stmt_bytes.ends[from]) / 64 + 1, 1u << 20)));
    return hash_range(stmt_bytes, from, to);
  };
  for (size_t s = 0; s < stmts.size() && !given_up; ++s) {
    exact.push_back(hash_form(2 * s));
    shape.push_back(hash_form(2 * s + 1));
  }
  // A unit cut short here is not pushed, and with_tree then clears the whole file's output.
  if (given_up) return;
  // shape_seq keeps the statement order. count_hashes sorts its own copy.
  u.shape_seq = shape;
  u.stmt_hashes = count_hashes(std::move(exact));
  u.shape_hashes = count_hashes(std::move(shape));

  // Boilerplate covers dunder names such as `__init__`, a JS `constructor`, and data-only classes.
  u.boilerplate = (name.size() >= 2 && name.starts_with("__") && name.ends_with("__")) || name == "constructor" ||
                  (kind == UnitKind::Class && is_data_only(*this, node));
  u.is_test = test_path || is_test_name(name);
  u.name_words = sorted_set(split_identifier(name));

  // Sorting touched makes kinds list in kind-id order, whatever order they were met in.
  std::sort(features.touched.begin(), features.touched.end());
  u.kinds.reserve(features.touched.size());
  for (KindId id : features.touched) u.kinds.emplace_back(id, features.kind_counts[id]);
  u.literals = features.sorted_set(features.literals);
  u.api = features.sorted_set(features.api);
  u.callees = features.sorted_set(features.callees);

  u.file = std::string(file);
  u.name = std::move(name);
  u.kind = kind;
  u.lang = lang;
  // tree-sitter rows start at 0; unit lines start at 1.
  u.start_line = start_row + 1;
  u.end_line = end_row + 1;
  u.lines = lines;
  u.token_count = static_cast<uint32_t>(tokens.size());
  // The token vector is copied only when the caller asked for tokens.
  if (keep_tokens) u.tokens = tokens;
  out->push_back(std::move(u));
}

// Returns nullopt when the parse fails or the budget runs out. In that case a requested stream is
// reset to empty but still carries the file name.
std::optional<std::vector<Unit>> extract_units_within(double seconds, std::string_view file, Lang lang,
                                                      std::string_view src, bool keep_tokens,
                                                      FileTokens* stream) {
  std::vector<Unit> out;
  const bool ok = with_tree(file, lang, src, out, keep_tokens, seconds, [&](Ctx& ctx, Node root) {
    ctx.walk(root);
    if (stream) ctx.file_tokens(root, *stream);
  });
  if (stream && !ok) *stream = FileTokens{};
  if (stream) stream->file = std::string(file);
  if (!ok) return std::nullopt;
  return out;
}

// A failed file gives an empty vector, which looks the same as a file with no units. The overload
// below reports the difference through parsed.
std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src, bool keep_tokens) {
  return extract_units_within(budget_for(src), file, lang, src, keep_tokens).value_or(std::vector<Unit>{});
}

std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src, bool keep_tokens,
                                bool& parsed, FileTokens* stream) {
  auto units = extract_units_within(budget_for(src), file, lang, src, keep_tokens, stream);
  parsed = units.has_value();
  return units ? std::move(*units) : std::vector<Unit>{};
}

// The whole file becomes one unit, named by the part of the last path component before its first
// dot: "src/a.test.ts" gives "a". Returns nullopt when parsing fails, the budget runs out, the
// file is ignored or emit drops the unit.
std::optional<Unit> extract_file_unit(std::string_view file, Lang lang, std::string_view src, bool keep_tokens) {
  std::vector<Unit> out;
  with_tree(file, lang, src, out, keep_tokens, budget_for(src), [&](Ctx& ctx, Node root) {
    std::string_view stem = file.substr(file.rfind('/') == std::string_view::npos ? 0 : file.rfind('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    ctx.emit(UnitKind::File, std::string(stem), root);
  });
  if (out.empty()) return std::nullopt;
  return std::move(out.back());
}

}  // namespace velmora
