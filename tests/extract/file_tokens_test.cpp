/*
 * Checks the token stream that extract_units fills through its last argument: token codes with a
 * parallel vector of source lines, covering code no unit holds, with one break code where imports
 * cut into code. It also checks that asking for the stream leaves the units' tokens and k-grams
 * unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/extract.h"
#include "extract/file_tokens.h"

using namespace velmora;

namespace {

// The stream of `src` as token texts' codes and their lines.
FileTokens stream_of(Lang lang, const std::string& src) {
  FileTokens out;
  bool parsed = false;
  // parsed is set by the call and must come back true.
  extract_units("f", lang, src, false, parsed, &out);
  EXPECT_TRUE(parsed);
  return out;
}

std::vector<uint32_t> codes(std::initializer_list<std::string_view> texts) {
  std::vector<uint32_t> out;
  // An empty text stands for kBreak, so a case can write a break inline.
  for (std::string_view t : texts) out.push_back(t.empty() ? kBreak : token_code(t));
  return out;
}

TEST(FileTokens, CoverWhatNoUnitHoldsWithLines) {
  struct Case {
    const char* name;
    Lang lang;
    std::string src;
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> lines;
  } cases[] = {
      {"an interface keeps its types", Lang::TypeScript, "interface A {\n  x: number;\n  y?: B;\n}\n",
       codes({"interface", "ID", "{", "ID", ":", "NUM", ";", "ID", "?", ":", "ID", ";", "}"}),
       {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4}},
      {"a callback at the top level", Lang::TypeScript, "describe('a', () => {\n  it(x);\n});\n",
       codes({"ID", "(", "STR", ",", "(", ")", "=>", "{", "ID", "(", "ID", ")", ";", "}", ")", ";"}),
       {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3}},
      {"imports between code are one break", Lang::Python, "x = 1\nimport os\nimport sys\ny = x\n",
       codes({"ID", "=", "NUM", "", "ID", "=", "ID"}), {1, 1, 1, 2, 4, 4, 4}},
      {"leading imports leave no break", Lang::Python, "import os\ny = x\n", codes({"ID", "=", "ID"}), {2, 2, 2}},
      {"a file of imports alone is empty", Lang::Python, "import os\nfrom a import b\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both vectors are compared whole, so a token and its line must stay at the same index.
    FileTokens s = stream_of(c.lang, c.src);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(s.file, "f");
  }
}

TEST(FileTokens, UnitsAreTheSameWithOrWithoutTheStream) {
  const std::string src = "def f(a: int) -> str:\n    total = 0\n    total += a\n    return str(total)\n";
  bool parsed = false;
  FileTokens s;
  // The true fourth argument keeps the unit tokens, so both runs can be compared.
  std::vector<Unit> with = extract_units("f.py", Lang::Python, src, true, parsed, &s);
  std::vector<Unit> without = extract_units("f.py", Lang::Python, src, true);
  ASSERT_EQ(with.size(), 1u);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(with[0].tokens, without[0].tokens);
  EXPECT_EQ(with[0].kgrams, without[0].kgrams);
  // The unit drops the annotations; the stream keeps them.
  EXPECT_GT(s.tokens.size(), with[0].token_count);
}

}  // namespace
