// `--lang`: JavaScript is read only when asked for, and a JavaScript file
// pairs with its TypeScript port.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

using velmora::test::run_velmora;

namespace {

// A tree with a JavaScript original, its TypeScript port and a Python file.
struct MixedTree {
  velmora::test::TempDir dir;
  MixedTree() {
    velmora::test::write_file(dir / "legacy/rows.js",
                              "function loadRows(path, limit) {\n  const rows = [];\n  for (const line of read(path)) {\n"
                              "    if (rows.length >= limit) break;\n    rows.push(line.trim().split(','));\n  }\n"
                              "  return rows;\n}\n");
    velmora::test::write_file(dir / "src/rows.ts",
                              "function loadRows(path: string, limit: number): string[][] {\n  const rows: string[][] = [];\n"
                              "  for (const line of read(path)) {\n    if (rows.length >= limit) break;\n"
                              "    rows.push(line.trim().split(','));\n  }\n  return rows;\n}\n");
    velmora::test::write_file(dir / "tool.py", "def main():\n    return 1\n");
  }
};

}  // namespace

TEST(LangOption, JavaScriptPairsWithItsTypeScriptPort) {
  MixedTree t;
  auto r = run_velmora({"scan", t.dir.path.string(), "--pairs", "--lang", "python,typescript,javascript"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 units scanned, 1 similar pairs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("src/rows.ts:1-8 loadRows  ~  legacy/rows.js:1-8 loadRows"), std::string::npos) << r.out;
}

TEST(LangOption, SelectsTheFilesRead) {
  MixedTree t;
  struct Case {
    std::vector<std::string> lang;
    const char* listed;
  } cases[] = {
      {{}, "src/rows.ts tool.py"},
      {{"--lang", "python,typescript"}, "src/rows.ts tool.py"},
      {{"--lang", "javascript"}, "legacy/rows.js"},
      {{"--lang", "typescript,javascript"}, "legacy/rows.js src/rows.ts"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"units", t.dir.path.string()};
    args.insert(args.end(), c.lang.begin(), c.lang.end());
    auto r = run_velmora(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string files;
    for (const char* f : {"legacy/rows.js", "src/rows.ts", "tool.py"})
      if (r.out.find(f) != std::string::npos) files += (files.empty() ? "" : " ") + std::string(f);
    EXPECT_EQ(files, c.listed) << r.out;
  }
}

TEST(LangOption, UnknownLanguageIsAUsageError) {
  MixedTree t;
  for (const char* cmd : {"scan", "review", "units"})
    for (const char* bad : {"ruby", "python,", "", "Python"}) {
      auto r = run_velmora({cmd, t.dir.path.string(), "--lang", bad});
      EXPECT_EQ(r.status, 2) << cmd << " " << bad;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  auto d = run_velmora({"diff", "--repo", t.dir.path.string(), "--lang", "rust"}, "");
  EXPECT_EQ(d.status, 2);
}
