// Statement lists: the exact and shape forms of every statement of a unit, in
// order, checked through the hashes a unit keeps.
#include <gtest/gtest.h>

#include <sstream>

#include "extract/fingerprint.h"
#include "extract_helpers.h"

using namespace velmora;
using velmora::test::units_of;

namespace {

constexpr Lang Py = Lang::Python;
constexpr Lang Ts = Lang::TypeScript;

// A statement written as "exact tokens | shape kinds", both space separated.
using Stmts = std::vector<std::string>;

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

uint64_t hash_words(const std::vector<std::string>& ws) {
  std::vector<std::string_view> v(ws.begin(), ws.end());
  return hash_of(v);
}

// Checks shape_seq, shape_hashes and stmt_hashes of `u` against `expected`.
void expect_statements(const Unit& u, const Stmts& expected, const std::string& label) {
  std::vector<uint64_t> seq, exact, shape;
  for (const auto& s : expected) {
    size_t bar = s.find('|');
    exact.push_back(hash_words(words(s.substr(0, bar))));
    shape.push_back(hash_words(words(s.substr(bar + 1))));
  }
  auto counts = [](std::vector<uint64_t> hs) {
    std::sort(hs.begin(), hs.end());
    HashCounts out;
    for (auto h : hs) {
      if (!out.empty() && out.back().first == h) ++out.back().second;
      else out.emplace_back(h, 1);
    }
    return out;
  };
  EXPECT_EQ(u.shape_seq, shape) << label;
  EXPECT_EQ(u.shape_hashes, counts(shape)) << label;
  EXPECT_EQ(u.stmt_hashes, counts(exact)) << label;
}

const Stmts kLoop = {
    "ID = [ ] | expression_statement assignment list",
    "for ID in ID : | for_statement identifier",
    "if ID : | if_statement identifier",
    "ID . ID ( ID ( ID ) ) | expression_statement call attribute",
    "return ID | return_statement",
};

}  // namespace

TEST(Statements, Table) {
  struct Case {
    Lang lang;
    const char* src;
    Stmts stmts;
  } cases[] = {
      {Py, "def f(vs):\n    out = []\n    for v in vs:\n        if v:\n            out.append(g(v))\n    return out\n", kLoop},
      {Py, "def f(vs):\n    return [g(v) for v in vs if v]\n", kLoop},
      {Py, "def f(vs):\n    out = [g(v) for v in vs if v]\n    return out\n", kLoop},
      {Py, "def f(vs):\n    return {g(v) for v in vs if v}\n", kLoop},
      {Py, "def f(vs):\n    return {k: v for k, v in vs}\n",
       {"ID = [ ] | expression_statement assignment list", "for ID , ID in ID : | for_statement identifier",
        "ID [ ID ] = ID | expression_statement call attribute", "return ID | return_statement"}},
      {Py, "def f(n):\n    x = f(a)\n    for v in range(n):\n        pass\n",
       {"ID = ID ( ID ) | expression_statement assignment call argument_list",
        "for ID in ID ( ID ) : | for_statement call argument_list", "pass | pass_statement"}},
      // a temporary returned at once is one statement; a comment in between breaks the pair
      {Py, "def f(a):\n    y = g(a)\n    return y\n", {"return ID ( ID ) | return_statement call argument_list"}},
      {Py, "def f(a):\n    y = g(a)\n    # why\n    return y\n",
       {"ID = ID ( ID ) | expression_statement assignment call argument_list", "return ID | return_statement"}},
      {Ts, "function f(a) { const y = g(a); return y; }", {"return ID ( ID ) ; | return_statement call_expression arguments"}},
      {Ts, "function f(a) { return g(a); }", {"return ID ( ID ) ; | return_statement call_expression arguments"}},
      // nested bodies are left out of a compound statement's own form
      {Py, "def f(a):\n    if a:\n        return 1\n    elif b:\n        return 2\n    else:\n        pass\n",
       {"if ID : elif ID : else : | if_statement identifier", "return NUM | return_statement integer",
        "return NUM | return_statement integer", "pass | pass_statement"}},
      // a class lists each method header, then that method's body
      {Py, "class A:\n    def m(self, x):\n        return x\n    def n(self):\n        pass\n",
       {"def ID ( ID , ID ) : | function_definition parameters", "return ID | return_statement",
        "def ID ( ID ) : | function_definition parameters", "pass | pass_statement"}},
      {Ts, "class A {\n  m(x) { return x; }\n  n = 1;\n}\n", {"return ID ; | return_statement"}},
      // expression-bodied arrow functions: the body, with a joined shape
      {Ts, "export const f = (a) => a + 1;\n", {"ID + NUM | return binary_expression>number"}},
      {Ts, "function f(xs) { return xs.map((x) => g(x)); }",
       {"return ID . ID ( ( ID ) => ID ( ID ) ) ; | return_statement call_expression member_expression property_identifier",
        "ID ( ID ) | return call_expression>arguments"}},
      // nested arrow bodies: each is a statement of its own and keeps its nested bodies
      {Ts, "function f() { return () => () => a + 1; }",
       {"return ( ) => ( ) => ID + NUM ; | return_statement arrow_function formal_parameters",
        "( ) => ID + NUM | return arrow_function>formal_parameters", "ID + NUM | return binary_expression>number"}},
      {Ts, "const f = (a) => (b) => (c) => [a, b, c];\n",
       {"( ID ) => ( ID ) => [ ID , ID , ID ] | return arrow_function>formal_parameters>required_parameter",
        "( ID ) => [ ID , ID , ID ] | return arrow_function>formal_parameters>required_parameter",
        "[ ID , ID , ID ] | return array"}},
      // a block body between arrows is left out and lists its own statements
      {Ts, "function f() { return () => () => { return () => 1; }; }",
       {"return ( ) => ( ) => ; | return_statement arrow_function formal_parameters",
        "( ) => | return arrow_function>formal_parameters", "return ( ) => NUM ; | return_statement arrow_function formal_parameters",
        "NUM | return number"}},
      // an augmented target is expanded twice, the arrow body in it listed once
      {Ts, "function f() { x[(() => y)()] += 2; }",
       {"ID [ ( ( ) => ID ) ( ) ] = ID [ ( ( ) => ID ) ( ) ] + NUM ; | expression_statement "
        "augmented_assignment_expression number",
        "ID | return identifier"}},
      // a shape follows the "value" field even to an identifier; bodies of a try stay out
      {Py, "def f(x):\n    try:\n        x[0]()\n    except (A, B) as e:\n        pass\n",
       {"try : except ( ID , ID ) as ID : | try_statement except_clause as_pattern tuple",
        "ID [ NUM ] ( ) | expression_statement call subscript identifier", "pass | pass_statement"}},
      // docstrings, prints and logging are no statements
      {Py, "def f():\n    \"\"\"Doc.\"\"\"\n    print(1)\n    logger.info(2)\n", {}},
  };
  for (const auto& c : cases) {
    auto us = units_of(c.lang, c.src);
    ASSERT_FALSE(us.empty()) << c.src;
    expect_statements(us.front(), c.stmts, c.src);
  }
}

TEST(Statements, ValuesHaveNone) {
  auto us = units_of(Py, "CONFIG = dict(\n    a=[x for x in y],\n    b=lambda: 2,\n)\n");
  ASSERT_EQ(us.size(), 1u);
  EXPECT_TRUE(us[0].shape_seq.empty());
  EXPECT_TRUE(us[0].stmt_hashes.empty());
}

TEST(Statements, FileUnitListsTopLevelStatements) {
  auto u = extract_file_unit("m.py", Py, "import os\nx = 1\n");
  ASSERT_TRUE(u.has_value());
  expect_statements(*u, {"import ID | import_statement dotted_name", "ID = NUM | expression_statement assignment integer"},
                    "file");
}
