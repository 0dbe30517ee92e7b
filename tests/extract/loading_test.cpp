// Loading units from a tree end to end through `units`: generated paths,
// extensions, display names, unreadable content.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "extract/loading.h"
#include "support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Reused across several files, so each Python unit built from it should report the same count and
// the same line range, 1-2.
const char* kFn = "def f(x):\n    return x\n";  // 8 tokens
const char* kTsFn = "export function g(a: number) {\n  return a;\n}\n";  // function ID ( ID ) { return ID ; }: 10 tokens

// Splits at each newline and sorts the lines, so the checks hold whatever order the tree is walked
// in; a final newline adds no empty entry.
std::vector<std::string> sorted_lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(Loading, UnitsOfATree) {
  TempDir t;
  write_file(t / "a.py", kFn);
  write_file(t / "b.mts", kTsFn);
  write_file(t / "c.cts", kTsFn);
  write_file(t / "d.tsx", "export function App() {\n  return <div/>;\n}\n");  // ... return < ID /> ; }
  // The backslash in this name is shown as a separator, so the expected display name is
  // pkg/we/ird.py.
  write_file(t / "pkg/we\\ird.py", kFn);
  // not sources, or generated
  write_file(t / "D.PY", kFn);
  // Like D.PY, none of these shows up in the expected output: a declaration file, a .gen suffix
  // and two generated folders.
  write_file(t / "x.d.ts", kTsFn);
  write_file(t / "y.gen.py", kFn);
  write_file(t / "src/__generated__/z.ts", kTsFn);
  write_file(t / "sub/generated/w.py", kFn);
  // content that is not UTF-8 gives no units and is counted on stderr
  write_file(t / "bad.py", "def f(x):\n    return '\xff\xfe'\n");
  // This empty file and bin.ts, whose bytes are valid UTF-8, give no units yet are not skipped;
  // stderr counts only bad.py.
  write_file(t / "empty.py", "");
  write_file(t / "bin.ts", std::string("\0\1\2\3def", 7));

  auto r = run_velmora({"units", t.path.string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "velmora: skipped 1 file (1 not UTF-8); --verbose lists them\n");
  // Each line is display name, line range, kind, name and token count; d.tsx gives function ID ( )
  // { return < ID /> ; }, which is 11 tokens.
  EXPECT_EQ(sorted_lines(r.out), (std::vector<std::string>{
                                     "a.py:1-2 function f (8 tokens)",
                                     "b.mts:1-3 function g (10 tokens)",
                                     "c.cts:1-3 function g (10 tokens)",
                                     "d.tsx:1-3 function App (11 tokens)",
                                     "pkg/we/ird.py:1-2 function f (8 tokens)",
                                 }));
}

TEST(Loading, GeneratedRootAsTypedAndSingleFileRoot) {
  TempDir t;
  write_file(t / "generated/f.py", kFn);
  // The same folder typed as ./generated gives nothing while generated gives f.py, so the
  // generated-path rule sees the root as typed.
  EXPECT_EQ(run_velmora({"units", "./generated"}, "", t.path).out, "");
  EXPECT_EQ(run_velmora({"units", "generated"}, "", t.path).out, "f.py:1-2 function f (8 tokens)\n");
  // A single file given as root has an empty display name, so the line starts at the colon.
  EXPECT_EQ(run_velmora({"units", "generated/f.py"}, "", t.path).out, ":1-2 function f (8 tokens)\n");
  auto none = run_velmora({"units", "missing"}, "", t.path);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "Error: cannot open missing\n\nCaused by:\n    No such file or directory (os error 2)\n");
}

TEST(Loading, DisplayNames) {
  struct Case {
    const char* root;
    const char* path;
    const char* name;
  } cases[] = {
      {"src", "src/a/b.py", "a/b.py"},       {"./src", "./src/a.py", "a.py"},
      {"src/", "src/a.py", "a.py"},          {"src", "src", ""},
      {"src", "other/a.py", "other/a.py"},   {"/r", "/r/x\\y.ts", "x/y.ts"},
      {"src", "src/\xff.py", "\xef\xbf\xbd.py"},
  };
  // Root stripped with or without ./ or a trailing slash, outside paths kept whole, a backslash
  // made a slash, a non-UTF-8 byte made U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(display_name(c.root, c.path), c.name) << c.root << " " << c.path;
}

TEST(Loading, FileUnitsAndSameCountsAcrossFiles) {
  TempDir t;
  write_file(t / "one/a.py", kFn);
  // The import and blank lines only shift the function down; its counts, k-grams and statement
  // hashes must still equal those of a.py.
  write_file(t / "two/b.py", std::string("import os\n\n\n") + kFn);
  write_file(t / "x.gen.py", kFn);  // file mode does not apply the generated-path rule
  auto us = load_units(t.path);
  ASSERT_EQ(us.size(), 2u);
  EXPECT_EQ(us[0].token_count, us[1].token_count);
  EXPECT_EQ(us[0].kgrams, us[1].kgrams);
  EXPECT_EQ(us[0].stmt_hashes, us[1].stmt_hashes);
  auto files = load_file_units(t.path);
  // Whole-file units take in x.gen.py too, hence three where load_units gave two.
  ASSERT_EQ(files.size(), 3u);
  std::vector<std::string> names;
  // Each entry reads path=name/kind; the name is the file stem.
  for (const Unit& u : files) names.push_back(u.file + "=" + u.name + "/" + std::string(unit_kind_name(u.kind)));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one/a.py=a/file", "two/b.py=b/file", "x.gen.py=x/file"}));
}
