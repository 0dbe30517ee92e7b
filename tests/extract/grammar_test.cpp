// The pinned grammars load (Python is ABI 15) and parse into the expected roots.
#include <gtest/gtest.h>

#include <string>

#include "extract/grammar.h"

using namespace velmora;

// Each grammar must parse its sample with no error and the expected root type, and the parser and
// tree are freed for each case.
TEST(Grammar, ParsesEachLanguage) {
  struct Case {
    Lang lang;
    std::string src;
    std::string root;
  } cases[] = {
      {Lang::Python, "def f(x):\n    return x + 1\n", "module"},
      {Lang::TypeScript, "function f(x: number): number { return x + 1; }\n", "program"},
      {Lang::Tsx, "const A = () => <div className=\"a\">{x}</div>;\n", "program"},
  };
  EXPECT_EQ(ts_language_abi_version(language_of(Lang::Python)), 15u);
  for (const auto& c : cases) {
    TSParser* p = ts_parser_new();
    // ts_parser_set_language returns false when the grammar's ABI version is outside the runtime's
    // range.
    ASSERT_TRUE(ts_parser_set_language(p, language_of(c.lang)));
    // A null old tree asks for a fresh parse.
    TSTree* t = ts_parser_parse_string(p, nullptr, c.src.data(), static_cast<uint32_t>(c.src.size()));
    ASSERT_NE(t, nullptr);
    TSNode root = ts_tree_root_node(t);
    EXPECT_EQ(std::string(ts_node_type(root)), c.root);
    EXPECT_FALSE(ts_node_has_error(root)) << c.src;
    ts_tree_delete(t);
    ts_parser_delete(p);
  }
}

// kind_id maps each language's own symbol to one shared id, and the ids follow name order, so
// block sorts before call.
TEST(Grammar, KindIdsFollowNameOrder) {
  const TSLanguage* py = language_of(Lang::Python);
  const TSLanguage* ts = language_of(Lang::TypeScript);
  // The length argument is the name's byte count, and true asks for the named symbol.
  TSSymbol py_id = ts_language_symbol_for_name(py, "identifier", 10, true);
  TSSymbol ts_id = ts_language_symbol_for_name(ts, "identifier", 10, true);
  EXPECT_EQ(kind_id(Lang::Python, py_id), kind_id(Lang::TypeScript, ts_id));
  EXPECT_EQ(kind_name(kind_id(Lang::Python, py_id)), "identifier");
  TSSymbol call = ts_language_symbol_for_name(py, "call", 4, true);
  TSSymbol block = ts_language_symbol_for_name(py, "block", 5, true);
  EXPECT_LT(kind_id(Lang::Python, block), kind_id(Lang::Python, call));
}
