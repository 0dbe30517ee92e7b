// Feature sets: kind counts, literals, touched and called names.
#include <gtest/gtest.h>

#include <map>

#include "extract_helpers.h"

using namespace velmora;
using velmora::test::units_of;
using Set = std::vector<std::string>;

namespace {

constexpr Lang Py = Lang::Python;
constexpr Lang Ts = Lang::TypeScript;

// Turns the unit's kind ids into names through kind_name, so cases can be written by kind and
// compared in sorted order.
std::map<std::string, uint32_t> kind_map(const Unit& u) {
  std::map<std::string, uint32_t> m;
  for (auto [id, n] : u.kinds) m[std::string(kind_name(id))] = n;
  return m;
}

// When there is no unit, it records a failure and returns an empty Unit, so the later checks fail
// instead of reading past an empty vector.
Unit first_unit(Lang lang, const std::string& src) {
  auto us = units_of(lang, src);
  EXPECT_FALSE(us.empty()) << src;
  return us.empty() ? Unit{} : us.front();
}

}  // namespace

// The table pins these rules: 0, 1, 2 and -1 are not literals. Strings fold to lower case and
// merge, while empty strings, f-strings and templates drop out. A 25-character string adds nothing
// beside its 24-character prefix. self.save and repo.Save give one save between them.
TEST(Features, Sets) {
  struct Case {
    Lang lang;
    std::string src;
    Set literals, api, callees;
  } cases[] = {
      {Py, "def f():\n    \"\"\"Doc.\"\"\"\n    print('x')\n", {}, {}, {}},
      {Py, "def f(obj, x):\n    obj.items.append(x)\n", {}, {"append", "items"}, {"append"}},
      {Py, "def f(self, repo):\n    self.save()\n    repo.Save()\n", {}, {"save"}, {"save"}},
      {Ts, "function f() { this.save(); g(); }", {}, {"g", "save"}, {"g", "save"}},
      {Py, "def f(x):\n    return x[0]()\n", {}, {}, {}},
      {Py, "def f():\n    return [0, 1, 2, 3, 10, 0.5, 0x1F]\n", {"0.5", "0x1F", "10", "3"}, {}, {}},
      {Ts, "function f() { return [0, 1, 2, -1, 3]; }", {"3"}, {}, {}},
      {Py, "def f():\n    return ['Error', \"error\", '', f'{x}y', b'Raw']\n", {"b'raw", "error"}, {}, {}},
      {Py, "def f():\n    return ['abcdefghijklmnopqrstuvwx', 'abcdefghijklmnopqrstuvwxy']\n", {"abcdefghijklmnopqrstuvwx"}, {}, {}},
      {Ts, "function f(x) { return [`a${x}`, `plain`, 'ÄB']; }", {"plain", "äb"}, {}, {}},
      {Py, "def f():\n    logger.info('hidden', 42)\n    return LOG.x\n", {}, {"x"}, {}},
  };
  for (const auto& c : cases) {
    Unit u = first_unit(c.lang, c.src);
    EXPECT_EQ(u.literals, c.literals) << c.src;
    EXPECT_EQ(u.api, c.api) << c.src;
    EXPECT_EQ(u.callees, c.callees) << c.src;
  }
}

// The counts hold no identifiers or literals, and the docstring and print line add no kind. A list
// comprehension counts as one for_statement and one if_statement.
TEST(Features, KindCounts) {
  struct Case {
    Lang lang;
    std::string src;
    std::map<std::string, uint32_t> kinds;
  } cases[] = {
      {Py, "def f():\n    \"\"\"Doc.\"\"\"\n    print('x')\n", {{"block", 1}, {"function_definition", 1}, {"parameters", 1}}},
      {Py, "def f(x):\n    return x[0]()\n",
       {{"argument_list", 1}, {"block", 1}, {"call", 1}, {"function_definition", 1}, {"parameters", 1},
        {"return_statement", 1}, {"subscript", 1}}},
      {Py, "def f(xs):\n    return [g(x) for x in xs if x]\n",
       {{"argument_list", 1}, {"block", 1}, {"call", 1}, {"for_statement", 1}, {"function_definition", 1},
        {"if_statement", 1}, {"parameters", 1}, {"return_statement", 1}}},
      {Ts, "function f(a: number) { return a; }",
       {{"formal_parameters", 1}, {"function_declaration", 1}, {"required_parameter", 1}, {"return_statement", 1},
        {"statement_block", 1}}},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_map(first_unit(c.lang, c.src)), c.kinds) << c.src;
}

// Python parses the space-separated arguments into an ERROR node, and this module-level code
// reaches only a file unit, where the node is counted under the name ERROR.
TEST(Features, ErrorNodesAreCountedUnderTheirKind) {
  auto u = extract_file_unit("m", Py, "foo(1 2 3)\n");  // (ERROR (integer) (integer))
  ASSERT_TRUE(u.has_value());
  EXPECT_GE(kind_map(*u).count("ERROR"), 1u);
}
