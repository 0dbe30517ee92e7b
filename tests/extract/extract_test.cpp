// The extraction walk: which nodes become units, with what kind, name, lines
// and flags; whole-file units; hostile input.
#include <gtest/gtest.h>

#include <string>

#include "extract_helpers.h"

using namespace velmora;
using velmora::test::units_of;

namespace {

constexpr Lang Py = Lang::Python;
constexpr Lang Ts = Lang::TypeScript;

// "kind name start-end" per unit, one per line.
std::string listing(Lang lang, std::string_view src, std::string_view file = "m") {
  std::string s;
  for (const Unit& u : units_of(lang, src, file))
    s += std::string(unit_kind_name(u.kind)) + " " + u.name + " " + std::to_string(u.start_line) + "-" + std::to_string(u.end_line) + "\n";
  return s;
}

}  // namespace

TEST(Extract, WhichNodesBecomeUnits) {
  struct Case {
    Lang lang;
    const char* src;
    const char* units;
  } cases[] = {
      // decorated function (lines without the decorator), class, two methods
      {Py, "@cache\ndef load(p):\n    return p\n\nclass Store:\n    def get(self):\n        pass\n\n    @property\n    def size(self):\n        return 0\n",
       "function load 2-3\nclass Store 5-11\nmethod get 6-7\nmethod size 10-11\n"},
      // nested functions and classes are not units
      {Py, "def outer():\n    def inner():\n        pass\n    class Local:\n        pass\n\nclass A:\n    class B:\n        def m(self):\n            pass\n    def n(self):\n        pass\n",
       "function outer 1-5\nclass A 7-12\nmethod n 11-12\n"},
      // module-level values: call, list, dict, set, 4 lines or more
      {Py, "CONFIG = dict(\n    a=1,\n    b=2,\n)\nSHORT = dict(\n    a=1,\n)\nNAMES = [\n  1,\n  2,\n]\nobj.attr = dict(\n    a=1,\n    b=2,\n)\nN = (\n    1 +\n    2\n)\n",
       "value CONFIG 1-4\nvalue NAMES 8-11\n"},
      {Py, "if x:\n    CONFIG = dict(\n        a=1,\n        b=2,\n    )\n", ""},
      // TypeScript: exported arrow function, values, var, nested const
      {Ts, "export const handler = async (e) => {\n  return e;\n};\n", "function handler 1-3\n"},
      {Ts, "export const cfg = {\n  a: 1,\n  b: 2,\n};\nconst small = {\n  a: 1,\n};\nvar v = {\n  a: 1,\n  b: 2,\n};\nif (x) {\n  const inner = {\n    a: 1,\n    b: 2,\n  };\n}\n",
       "value cfg 1-4\n"},
      {Ts, "const client = new Client(\n  a,\n  b,\n);\nlet made = make(\n  a,\n  b,\n);\n", "value client 1-4\nvalue made 5-8\n"},
      // class expression methods come out as functions; class members as methods
      {Ts, "const A = class {\n  m() {}\n};\nclass B {\n  constructor() {}\n  f = () => 1;\n  static g = function () {};\n  n = 3;\n}\n",
       "function m 2-2\nclass B 4-9\nmethod constructor 5-5\nmethod f 6-6\nmethod g 7-7\n"},
      {Ts, "export default abstract class C {\n  abstract a(): void;\n  b() {}\n}\nfunction* gen() {}\n",
       "class C 1-4\nmethod b 3-3\nfunction gen 5-5\n"},
      // a function inside a call at top level is reached by the plain walk
      {Ts, "describe('x', () => {\n  const helper = () => 1;\n  function inner() {}\n});\n", "function helper 2-2\nfunction inner 3-3\n"},
      {Ts, "", ""},
      {Py, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(listing(c.lang, c.src), c.units) << c.src;
  EXPECT_EQ(listing(Lang::Tsx, "export function App() {\n  return <div>{x}</div>;\n}\n"), "function App 1-3\n");
}

TEST(Extract, BoilerplateFlag) {
  struct Case {
    Lang lang;
    const char* src;
    const char* name;
    bool boilerplate;
  } cases[] = {
      {Py, "class A:\n    def __init__(self):\n        pass\n", "__init__", true},
      {Py, "def __(x):\n    pass\n", "__", true},
      {Py, "def _private_(x):\n    pass\n", "_private_", false},
      {Ts, "class A {\n  constructor() {}\n}\n", "constructor", true},
      {Py, "class P:\n    \"\"\"Point.\"\"\"\n    x: int\n    y: int = 0\n", "P", true},
      {Py, "class Doc:\n    \"\"\"Only a docstring.\"\"\"\n", "Doc", true},
      {Py, "class Empty:\n    pass\n", "Empty", false},
      {Py, "class One:\n    def m(self):\n        pass\n", "One", false},
      {Ts, "class D {\n  // fields\n  a: number;\n  b = 2;\n}\n", "D", true},
      {Ts, "class E {\n  a = () => 1;\n}\n", "E", false},
      {Ts, "class F {}\n", "F", false},
  };
  for (const auto& c : cases) {
    bool seen = false;
    for (const Unit& u : units_of(c.lang, c.src))
      if (u.name == c.name) {
        seen = true;
        EXPECT_EQ(u.boilerplate, c.boilerplate) << c.src;
      }
    EXPECT_TRUE(seen) << c.src;
  }
}

TEST(Extract, TestFlag) {
  struct Case {
    const char* file;
    const char* name;
    bool is_test;
  } cases[] = {
      {"pkg/tests/io_util.py", "load", true},  {"pkg/test/a.py", "load", true},
      {"e2e/a.py", "load", true},              {"a/__tests__/b.py", "load", true},
      {"a/b.spec.py", "load", true},           {"conftest.py", "load", true},
      {"io_test.py", "load", true},            {"test_io.py", "load", true},
      {"a\\tests\\b.py", "load", true},        {"src/app.py", "test_parse", true},
      {"src/app.py", "TestParser", true},      {"src/app.py", "testing_tool", false},
      {"src/testing/app.py", "load", false},   {"src/app.py", "load", false},
  };
  for (const auto& c : cases) {
    std::string src = std::string("def ") + c.name + "():\n    pass\n";
    auto us = units_of(Py, src, c.file);
    ASSERT_EQ(us.size(), 1u);
    EXPECT_EQ(us[0].is_test, c.is_test) << c.file << " " << c.name;
  }
}

TEST(Extract, RecordFields) {
  auto us = units_of(Py, "\n\ndef parseJSONResponse(x):\n    return x\n", "pkg/io.py");
  ASSERT_EQ(us.size(), 1u);
  const Unit& u = us[0];
  EXPECT_EQ(u.file, "pkg/io.py");
  EXPECT_EQ(u.lang, Py);
  EXPECT_EQ(u.start_line, 3u);
  EXPECT_EQ(u.end_line, 4u);
  EXPECT_EQ(u.lines, 2u);
  EXPECT_EQ(u.token_count, u.tokens.size());
  EXPECT_EQ(u.name_words, (std::vector<std::string>{"json", "parse", "response"}));
  EXPECT_FALSE(u.kgrams.empty());
  EXPECT_TRUE(extract_units("f", Py, "def f():\n    pass\n")[0].tokens.empty());  // kept only on request
}

TEST(Extract, FileUnits) {
  struct Case {
    const char* file;
    Lang lang;
    const char* src;
    const char* name;
    uint32_t end_line;
  } cases[] = {
      {"lib/util.ts", Ts, "const a = 1;\nexport function f() {}\n", "util", 3},
      {"src/pkg/foo.test.ts", Ts, "x;", "foo", 1},
      {".env.ts", Ts, "x;\n", "", 2},
      {"empty.py", Py, "", "empty", 1},
      {"plain", Py, "x = 1\n", "plain", 2},
  };
  for (const auto& c : cases) {
    auto u = extract_file_unit(c.file, c.lang, c.src);
    ASSERT_TRUE(u.has_value()) << c.file;
    EXPECT_EQ(u->kind, UnitKind::File);
    EXPECT_EQ(u->name, c.name);
    EXPECT_EQ(u->start_line, 1u);
    EXPECT_EQ(u->end_line, c.end_line) << c.file;
  }
  EXPECT_TRUE(extract_units("empty.py", Py, "").empty());
}

TEST(Extract, HostileInputDoesNotCrash) {
  // Invalid UTF-8 in a name reads as the empty name; binary junk and syntax
  // errors yield whatever units the tree still holds.
  auto bad = units_of(Py, "def f\xff\xfe():\n    pass\ndef ok():\n    pass\n");
  bool ok_seen = false;
  for (const Unit& u : bad) ok_seen = ok_seen || u.name == "ok";
  EXPECT_TRUE(ok_seen);
  std::string junk;
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  for (Lang l : {Py, Ts, Lang::Tsx}) {
    units_of(l, junk);
    EXPECT_TRUE(extract_file_unit("j", l, junk).has_value());
  }
  auto broken = units_of(Py, "def a(:\n    return ]\n\ndef b():\n    return 1\n");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken.back().name, "b");
}

TEST(Extract, DeepNestingSurvives) {
  const size_t depth = 100000;
  struct Case {
    Lang lang;
    std::string prefix, open, close, suffix;
    size_t units;
  } cases[] = {
      {Py, "def f():\n    return ", "(", ")", "\n", 1},
      {Py, "X = ", "[", "]", "\n", 0},  // a one-line value is dropped
      {Ts, "function f() { return ", "{a:", "}", "; }\n", 1},
  };
  for (const auto& c : cases) {
    std::string src = c.prefix;
    for (size_t i = 0; i < depth; ++i) src += c.open;
    src += "1";
    for (size_t i = 0; i < depth; ++i) src += c.close;
    src += c.suffix;
    auto us = units_of(c.lang, src);
    ASSERT_EQ(us.size(), c.units) << c.prefix;
    for (const Unit& u : us) EXPECT_GT(u.token_count, 2 * depth);
    auto fu = extract_file_unit("deep", c.lang, src);
    ASSERT_TRUE(fu.has_value());
    EXPECT_GT(fu->token_count, 2 * depth);
  }
}

namespace {

// `prefix`, `open` repeated, `middle`, `close` repeated, `suffix`.
std::string nested(const std::string& prefix, const std::string& open, const std::string& middle,
                   const std::string& close, const std::string& suffix, size_t depth) {
  std::string src = prefix;
  for (size_t i = 0; i < depth; ++i) src += open;
  src += middle;
  for (size_t i = 0; i < depth; ++i) src += close;
  return src + suffix;
}

}  // namespace

TEST(Extract, NestingFormsTakeWorkLinearInTheTree) {
  // Each level of an expression-bodied arrow is a statement whose form holds
  // every level below it; expanded afresh per level, 20,000 levels need
  // gigabytes. The budget is lifted so that the units, not the clock, decide.
  const size_t depth = 20000;
  const double unlimited = 1e9;
  struct Case {
    Lang lang;
    std::string prefix, open, middle, close, suffix;
    size_t units, statements;  // of the first unit
  } cases[] = {
      {Ts, "function deep() { return ", "(() => ", "1", ")", "; }\n", 1, depth + 1},
      {Ts, "export const deep = ", "(a) => ", "a", "", ";\n", 1, depth},
      {Lang::Tsx, "function deep() { return ", "<a>", "x", "</a>", "; }\n", 1, 1},
      {Ts, "function deep() { return ", "() => () => { return ", "1", "; }", "; }\n", 1, 2 * depth + 1},
      {Ts, "function deep() { return ", "(function () { return ", "1", "; })", "; }\n", 1, depth + 1},
      {Ts, "class A { m() { return ", "class { m() { return ", "1", "; } }", "; } }\n", 2, depth + 1},
      {Ts, "function deep(a) { ", "if (a) ", "f();", "", " }\n", 1, 1},
      {Ts, "function deep(a) { ", "if (a) {} else ", "{}", "", " }\n", 1, 1},
      {Ts, "function deep(a) { return ", "a ? ", "1", " : 2", "; }\n", 1, 1},
      {Py, "def deep():\n    return ", "lambda: ", "1", "", "\n", 1, 1},
      {Py, "def deep(y):\n    return ", "[", "x", " for x in y]", "\n", 1, 4},
  };
  for (const auto& c : cases) {
    std::string src = nested(c.prefix, c.open, c.middle, c.close, c.suffix, depth);
    auto units = extract_units_within(unlimited, "deep", c.lang, src);
    ASSERT_TRUE(units.has_value()) << c.open;
    ASSERT_EQ(units->size(), c.units) << c.open;
    EXPECT_EQ(units->front().shape_seq.size(), c.statements) << c.open;
    EXPECT_GT(units->front().token_count, depth) << c.open;
  }
}

TEST(Extract, FileOverBudgetIsGivenUp) {
  // 100,000 nested arrow bodies must each be hashed in full: many times the
  // budget of an 800 KB file. The file yields nothing, and the thread's parser
  // and buffers go on to the next file as usual.
  std::string deep = nested("function deep() { return ", "(() => ", "1", ")", "; }\n", 100000);
  EXPECT_TRUE(extract_units("deep.ts", Ts, deep).empty());
  EXPECT_FALSE(extract_units_within(1e9, "small.ts", Ts, "function f() { return () => 1; }\n").value().empty());
  EXPECT_FALSE(extract_file_unit("deep.ts", Ts, deep).has_value());
  EXPECT_EQ(listing(Ts, "function f() { return () => 1; }\n"), "function f 1-1\n");
  // A budget of nothing gives up even the parse.
  EXPECT_FALSE(extract_units_within(0.0, "deep.ts", Ts, deep).has_value());
}
