// The unified diff reader: which new-side lines a diff adds, per file.
#include <gtest/gtest.h>

#include "discover/diff_reader.h"

using velmora::added_ranges;
using velmora::AddedRanges;

namespace {

const char* kContextThenAdded =
    "diff --git a/pkg/x.py b/pkg/x.py\n"
    "index 1111111..2222222 100644\n"
    "--- a/pkg/x.py\n"
    "+++ b/pkg/x.py\n"
    "@@ -12,3 +12,6 @@ def f():\n"
    " a\n"
    " b\n"
    " c\n"
    "+d\n"
    "+e\n"
    "+f\n";

// Turns text into Windows line ends, to show CRLF input gives the same ranges as LF.
std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    // A CR is inserted before every LF, so each LF becomes CRLF and text with no LF comes back
    // unchanged.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// Each case gives diff text and the exact map added_ranges must return, keyed by new-side path,
// with inclusive new-side line ranges.
TEST(DiffReader, AddedRangesTable) {
  // The largest uint32_t, used by the case where a start at the very top must clamp rather than
  // wrap to 0.
  const uint32_t kMax = 4294967295u;
  struct Case {
    const char* name;
    std::string text;
    // For each path, the inclusive runs of added lines in the order they appear, so separate
    // sections for one file are listed together.
    AddedRanges want;
  } cases[] = {
      {"context then added", kContextThenAdded, {{"pkg/x.py", {{15, 17}}}}},
      {"added first",
       "--- a/pkg/x.py\n+++ b/pkg/x.py\n@@ -12,3 +12,6 @@\n+d\n+e\n+f\n a\n b\n c\n",
       {{"pkg/x.py", {{12, 14}}}}},
      {"runs split by a context line", "+++ b/x.py\n@@ -1,1 +1,3 @@\n+a\n b\n+c\n",
       {{"x.py", {{1, 1}, {3, 3}}}}},
      // A removed line closes the run but does not advance the counter, so the
      // two ranges touch.
      {"removed lines between runs", "+++ b/x.py\n@@ -1,2 +1,2 @@\n+a\n-b\n-c\n+d\n",
       {{"x.py", {{1, 1}, {2, 2}}}}},
      {"backslash marker closes the run without advancing",
       "+++ b/x.py\n@@ -1 +1,2 @@\n+a\n\\ No newline at end of file\n+b\n",
       {{"x.py", {{1, 1}, {2, 2}}}}},
      {"empty line counts as context", "+++ b/x.py\n@@ -1 +1,3 @@\n+a\n\n+b\n",
       {{"x.py", {{1, 1}, {3, 3}}}}},
      {"deleted file contributes nothing",
       "--- a/old.py\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-x\n-y\n", {}},
      {"run closes with the file before a deleted one",
       "+++ b/a.py\n@@ -1 +1,2 @@\n+x\n+++ /dev/null\n@@ -1 +0,0 @@\n-z\n+w\n",
       {{"a.py", {{1, 1}}}}},
      {"new file", "--- /dev/null\n+++ b/new.py\n@@ -0,0 +1,5 @@\n+1\n+2\n+3\n+4\n+5\n",
       {{"new.py", {{1, 5}}}}},
      {"tab-suffixed header without b/",
       "--- pkg/y.py\t2024-01-01 10:00:00.000000000 +0000\n"
       "+++ pkg/y.py\t2024-01-02 10:00:00.000000000 +0000\n@@ -3,2 +3,3 @@\n a\n+b\n c\n",
       {{"pkg/y.py", {{4, 4}}}}},
      {"only one b/ is removed", "+++ b/b/z.ts\n@@ -1 +1 @@\n+a\n", {{"b/z.ts", {{1, 1}}}}},
      {"empty path is kept", "+++ b/\n@@ -1 +1 @@\n+a\n", {{"", {{1, 1}}}}},
      {"hunk without count", "+++ b/x.py\n@@ -1 +7 @@\n+a\n", {{"x.py", {{7, 7}}}}},
      {"unparsable start falls back to 1", "+++ b/x.py\n@@ -1 +x,2 @@\n+a\n+b\n",
       {{"x.py", {{1, 2}}}}},
      {"header without a plus piece starts at 1", "+++ b/x.py\n@@ -5,2 @@\n+a\n",
       {{"x.py", {{1, 1}}}}},
      {"bare plus starts at 1", "+++ b/x.py\n@@ -5 + @@\n+a\n", {{"x.py", {{1, 1}}}}},
      {"extra plus sign is allowed", "+++ b/x.py\n@@ -5 ++9,2 @@\n+a\n", {{"x.py", {{9, 9}}}}},
      {"overflow starts at 1", "+++ b/x.py\n@@ -5 +4294967296,1 @@\n+a\n",
       {{"x.py", {{1, 1}}}}},
      {"largest start clamps instead of wrapping", "+++ b/x.py\n@@ -5 +4294967295,2 @@\n+a\n+b\n",
       {{"x.py", {{kMax, kMax}}}}},
      {"pieces split at Unicode white space", "+++ b/x.py\n@@ -1\xC2\xA0+9,1\xE3\x80\x80@@\n+a\n",
       {{"x.py", {{9, 9}}}}},
      {"windows line ends", crlf(kContextThenAdded), {{"pkg/x.py", {{15, 17}}}}},
      {"added '++ ' text is a file header",
       "+++ b/x.py\n@@ -1 +1,3 @@\n+a\n+++ b\n+c\n", {{"b", {{2, 2}}}, {"x.py", {{1, 1}}}}},
      {"plus-plus-plus without a space is an added line", "+++ b/x.py\n@@ -1 +1,2 @@\n+++\n+a\n",
       {{"x.py", {{1, 2}}}}},
      {"file header keeps the counter", "+++ b/a.py\n@@ -1 +5,1 @@\n+x\n+++ b/c.py\n+y\n",
       {{"a.py", {{5, 5}}}, {"c.py", {{6, 6}}}}},
      {"empty text", "", {}},
      {"no file header", "+a\n+b\n@@ -1 +1,2 @@\n+c\n", {}},
      {"lines before the first header are ignored",
       "+a\n b\n+++ b/x.py\n@@ -1 +2,1 @@\n+c\n", {{"x.py", {{2, 2}}}}},
      {"same file twice collects both sections",
       "+++ b/x.py\n@@ -1 +3,1 @@\n+a\n+++ b/y.py\n@@ -1 +1 @@\n+b\n+++ b/x.py\n@@ -9 +9,2 @@\n+c\n+d\n",
       {{"x.py", {{3, 3}, {9, 10}}}, {"y.py", {{1, 1}}}}},
      {"last line without newline", "+++ b/x.py\n@@ -1 +1 @@\n+a", {{"x.py", {{1, 1}}}}},
      {"truncated hunk", "+++ b/x.py\n@@ -1,9 +1,9", {}},
      {"binary notice adds nothing",
       "diff --git a/i.png b/i.png\nnew file mode 100644\nBinary files /dev/null and b/i.png differ\n", {}},
  };
  // Every case runs on its own, and its name is printed on a mismatch so a failing row is easy to
  // find.
  for (const auto& c : cases) EXPECT_EQ(added_ranges(c.text), c.want) << c.name;
}

TEST(DiffReader, PathsAreOrderedByteWise) {
  // The three paths start with a 0xC3 lead byte, an upper-case Z and a lower-case a, and are given
  // in that order to show the result does not keep input order.
  auto r = added_ranges("+++ b/\xC3\xA9.py\n@@ -1 +1 @@\n+a\n+++ b/Z.py\n@@ -1 +1 @@\n+a\n"
                        "+++ b/a.py\n@@ -1 +1 @@\n+a\n");
  std::vector<std::string> keys;
  for (const auto& [k, v] : r) keys.push_back(k);
  // Keys come out in unsigned byte order: Z (0x5A) before a (0x61), and the 0xC3 lead byte last,
  // above any ASCII letter.
  EXPECT_EQ(keys, (std::vector<std::string>{"Z.py", "a.py", "\xC3\xA9.py"}));
}
