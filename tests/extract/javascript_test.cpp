// JavaScript in the TypeScript family: which constructs become units, the
// file rules, and a JavaScript function scoring like its TypeScript port.
#include <gtest/gtest.h>

#include <string>

#include "extract_helpers.h"
#include "extract/loading.h"
#include "support.h"

using namespace velmora;
using velmora::test::units_of;

namespace {

constexpr Lang Js = Lang::JavaScript;

std::string listing(std::string_view src, std::string_view file = "m.js") {
  std::string s;
  for (const Unit& u : units_of(Js, src, file))
    s += std::string(unit_kind_name(u.kind)) + " " + u.name + " " + std::to_string(u.start_line) + "-" +
         std::to_string(u.end_line) + "\n";
  return s;
}

}  // namespace

TEST(JavaScript, WhichNodesBecomeUnits) {
  struct Case {
    const char* src;
    const char* units;
  } cases[] = {
      // CommonJS: the property names the function; module.exports takes the function's own name
      {"module.exports = function load(p) {\n  return p;\n};\n", "function load 1-3\n"},
      {"module.exports = function (p) {\n  return p;\n};\n", "function exports 1-3\n"},
      {"exports.parse = (s) => {\n  return s;\n};\nmodule.exports.format = function (v) {\n  return v;\n};\n",
       "function parse 1-3\nfunction format 4-6\n"},
      // not an export, or not at the top level, or not a function: no unit
      {"other.parse = function (s) {\n  return s;\n};\nexports.n = 3;\nif (x) {\n  exports.f = function () {};\n}\n", ""},
      // object methods of a module-level value, and the value itself
      {"const api = {\n  get(k) {\n    return k;\n  },\n  put: function (k) {},\n};\n", "value api 1-6\n"},
      // classes with private and public fields, private methods
      {"class Store {\n  #items = [];\n  count = () => 1;\n  #drop() {}\n  get size() {\n    return 0;\n  }\n}\n",
       "class Store 1-8\nmethod count 3-3\nmethod #drop 4-4\nmethod size 5-7\n"},
      // JSX component (the grammar parses JSX in .js files)
      {"export function App() {\n  return <div className=\"a\">{x}</div>;\n}\nconst Item = ({ v }) => <li>{v}</li>;\n",
       "function App 1-3\nfunction Item 4-4\n"},
      // generator and async functions (a generator expression bound to a name is
      // no unit, as in TypeScript)
      {"function* ids() {\n  yield 1;\n}\nasync function load() {\n  await x;\n}\nconst go = async function* () {};\n",
       "function ids 1-3\nfunction load 4-6\n"},
      // an IIFE is reached by the plain walk: its named inner functions are units
      {"(function () {\n  function inner() {}\n  const h = () => 1;\n})();\n", "function inner 2-2\nfunction h 3-3\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(listing(c.src), c.units) << c.src;
}

TEST(JavaScript, FileRules) {
  velmora::test::TempDir dir;
  const std::string fn = "function f(a) {\n  return a + 1;\n}\n";
  struct Case {
    const char* rel;
    LangSet langs;
    size_t units;
  } cases[] = {
      {"src/app.js", lang_bit(Js), 1},      {"src/min.js", lang_bit(Js), 1},
      {"dist/app.min.js", lang_bit(Js), 0}, {"src/generated/app.js", lang_bit(Js), 0},
      {"src/app.jsx", lang_bit(Js), 1},     {"src/app.js", kDefaultLangs, 0},
  };
  for (const auto& c : cases) {
    velmora::test::write_file(dir / c.rel, fn);
    EXPECT_EQ(units_from_file(dir.path, dir / c.rel, c.langs).size(), c.units) << c.rel;
  }
}

TEST(JavaScript, FunctionAndItsTypeScriptPortScoreAlike) {
  const char* js =
      "export function total(items, rate) {\n  let sum = 0;\n  for (const item of items) {\n"
      "    if (item.active) sum += item.price * rate;\n  }\n  return Math.round(sum);\n}\n";
  const char* ts =
      "export function total(items: Item[], rate: number): number {\n  let sum = 0;\n  for (const item of items) {\n"
      "    if (item.active) sum += item.price * rate;\n  }\n  return Math.round(sum);\n}\n";
  auto a = units_of(Js, js, "a.js");
  auto b = units_of(Lang::TypeScript, ts, "b.ts");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].tokens, b[0].tokens);
  EXPECT_EQ(a[0].stmt_hashes, b[0].stmt_hashes);
  EXPECT_EQ(a[0].shape_seq, b[0].shape_seq);
}

TEST(JavaScript, LanguageOfPathAndLanguageLists) {
  struct PathCase {
    const char* path;
    std::optional<Lang> lang;
  } paths[] = {{"a.js", Js}, {"a.jsx", Js}, {"a.mjs", Js}, {"a.cjs", Js}, {"a.JS", std::nullopt},
               {"a.ts", Lang::TypeScript}, {".js", std::nullopt}};
  for (const auto& c : paths) EXPECT_EQ(lang_from_path(c.path), c.lang) << c.path;
  EXPECT_EQ(lang_in("a.js", kDefaultLangs), std::nullopt);
  EXPECT_EQ(lang_in("a.tsx", kDefaultLangs), Lang::Tsx);

  struct ListCase {
    const char* text;
    std::optional<LangSet> set;
  } lists[] = {
      {"python,typescript", kDefaultLangs},
      {"javascript", lang_bit(Js)},
      {"typescript,javascript", static_cast<LangSet>(lang_bit(Lang::TypeScript) | lang_bit(Lang::Tsx) | lang_bit(Js))},
      {"python,python", lang_bit(Lang::Python)},
      {"", std::nullopt},
      {"python,", std::nullopt},
      {"tsx", std::nullopt},
      {"Python", std::nullopt},
  };
  for (const auto& c : lists) EXPECT_EQ(parse_lang_list(c.text), c.set) << c.text;
}
