// reimpl-eval end to end: a tiny repository, model folders, the cases file.
#include <gtest/gtest.h>

#include "support.h"

using namespace velmora::test;

namespace {

const char* const kRepoFile = R"(def moving_average(values, window):
    if window <= 0:
        raise ValueError("window must be positive")
    sums = []
    acc = 0.0
    for i, v in enumerate(values):
        acc += v
        if i >= window:
            acc -= values[i - window]
        if i + 1 >= window:
            sums.append(acc / window)
    return sums


def greet_user(person):
    label = person.title()
    text = "Hello, " + label + "! Welcome back."
    print(text, flush=True)
    return {"greeting": text, "length": len(text)}
)";

// The same moving average in TypeScript; it only sits beside 7.py as a second candidate file for
// case 7.
const char* const kOtherLanguage = R"(export function movingAverage(values: number[], window: number): number[] {
  const sums: number[] = [];
  let acc = 0;
  values.forEach((v, i) => {
    acc += v;
    if (i >= window) acc -= values[i - window];
    if (i + 1 >= window) sums.push(acc / window);
  });
  return sums;
}
)";

// The header and a row of one profile's table.
std::string header() {
  // Five thresholds per group; the literal must match the printed header byte for byte, widths
  // included.
  return "model         n  original found (score >= t):   0.3   0.4   0.5   0.6   0.7"
         "   | other-code alarm (score >= t):   0.3   0.4   0.5   0.6   0.7\n";
}

// Pads the name to 10 columns and right-aligns n in 5, together filling the 15 columns of "model
// n"; the widths come from subtraction on size_t, so name must be at most 10 characters and n at
// most 5. For example row("m1", "2", ...) starts with m1, eight spaces, four spaces, then 2.
std::string row(const std::string& name, const std::string& n, const std::string& found, const std::string& other) {
  std::string out = name + std::string(10 - name.size(), ' ') + std::string(5 - n.size(), ' ') + n + "  " +
                    std::string(30, ' ');
  // The same cell fills all five threshold columns, so each cell string must already be six
  // characters wide, like "   50%".
  for (int i = 0; i < 5; ++i) out += found;
  out += "   | " + std::string(30, ' ');
  for (int i = 0; i < 5; ++i) out += other;
  return out + "\n";
}

// Gives each test its own temporary folder holding the repository file, the cases text exactly as
// given (possibly invalid), and an impls folder for model subfolders.
struct Fixture {
  TempDir dir;
  Fixture(const std::string& cases) {
    write_file(dir / "repo/lib/stats.py", kRepoFile);
    write_file(dir / "cases.json", cases);
    // Created even when no model writes into it, since a missing impls folder is an error, as
    // UnreadableInputs shows.
    std::filesystem::create_directories(dir / "impls");
  }
  // Paths are relative and the run uses dir.path as its working directory, so they resolve inside
  // the fixture.
  RunResult run() { return run_velmora({"reimpl-eval", "--cases", "cases.json", "--impls", "impls"}, "", dir.path); }
};

TEST(ReimplEval, FoundAndOtherAtTheOverlapBoundary) {
  // Case 7 overlaps moving_average (lines 1-12) by its last line only; case 8
  // covers the blank lines just after it, so the same function is other code.
  Fixture f(R"([
    {"id": 7, "repo_root": "repo", "file": "lib/stats.py", "start_line": 12, "end_line": 13, "lang": "python"},
    [8, "repo", "lib/stats.py", 13, 14]
  ])");
  std::string copy = std::string(kRepoFile).substr(0, std::string(kRepoFile).find("\n\n\n") + 1);
  write_file(f.dir / "impls/m1/7.py", copy);
  write_file(f.dir / "impls/m1/7.ts", kOtherLanguage);  // 7.py wins
  write_file(f.dir / "impls/m1/8.py", copy);
  // m2 supplies neither case, which gives the 2 missing; stray.py sits directly in impls and is
  // counted nowhere.
  write_file(f.dir / "impls/m2/notes.txt", "no re-implementations here\n");
  write_file(f.dir / "impls/stray.py", copy);  // not a model folder

  RunResult r = f.run();
  ASSERT_EQ(r.status, 0) << r.err;
  // m1 evaluates two cases: case 7 finds its original, and in case 8 the copy matches
  // moving_average, which is now other code, so each column reads one of two, 50%, at every
  // threshold and in all three profiles.
  std::string table = header() + row("m1", "2", "   50%", "   50%") + row("all", "2", "   50%", "   50%");
  EXPECT_EQ(r.out, "2 (case, model) re-implementations evaluated (2 missing)\n"
                   "\n== copies, min-name 0.3 ==\n" + table +
                   "\n== copies, min-name 0 ==\n" + table +
                   "\n== reimpl, min-name 0 ==\n" + table);
  EXPECT_EQ(r.err, "");
}

TEST(ReimplEval, NothingEvaluated) {
  Fixture f(R"([{"id": 1, "repo_root": "no-such-repo", "file": "a.py", "start_line": 1, "end_line": 2}])");
  write_file(f.dir / "impls/m1/1.py", "");  // no units: neither a row nor missing
  RunResult r = f.run();
  ASSERT_EQ(r.status, 0) << r.err;
  // With nothing evaluated only the all row is printed, and its rates read 0% rather than NaN.
  std::string table = header() + row("all", "0", "    0%", "    0%");
  EXPECT_EQ(r.out, "0 (case, model) re-implementations evaluated (0 missing)\n"
                   "\n== copies, min-name 0.3 ==\n" + table +
                   "\n== copies, min-name 0 ==\n" + table +
                   "\n== reimpl, min-name 0 ==\n" + table);
}

TEST(ReimplEval, BadInputFailsBeforePrinting) {
  // Decoding stops at the first offending value in document order; the
  // position is the line and the count of bytes of that line read so far.
  const std::string ok_case = R"("repo_root": "repo", "file": "lib/stats.py", "start_line": 1, "end_line": 2)";
  // Pairs a cases text with the message expected after "Error: "; for example in [{"id": -1, the
  // ten bytes up to and including the 1 give column 10.
  struct Case {
    std::string cases;
    std::string error;
  } cases[] = {
      {R"([{"id": 1, "repo_root": "repo", "file": "a.py", "start_line": 1}])",
       "missing field `end_line` at line 1 column 64"},
      {"[{\"id\": 1,\n  \"id\" : 2, " + ok_case + "}]", "duplicate field `id` at line 2 column 7"},
      {R"([{"id": -1, )" + ok_case + "}]", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"([{"id": -0, )" + ok_case + "}]", "invalid type: floating point `-0.0`, expected u32 at line 1 column 10"},
      {R"([{"id": 4294967296, )" + ok_case + "}]",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"([{"id": "7\n", )" + ok_case + "}]", "invalid type: string \"7\\n\", expected u32 at line 1 column 13"},
      {R"([{"id": 1.5, )" + ok_case + "}]", "invalid type: floating point `1.5`, expected u32 at line 1 column 11"},
      {R"([{"id": null, )" + ok_case + "}]", "invalid type: null, expected u32 at line 1 column 12"},
      {R"([{"id": [1], )" + ok_case + "}]", "invalid type: sequence, expected u32 at line 1 column 8"},
      // The bad "file" comes before the repeated "id" and the missing keys.
      {R"([{"lang": {"x": ["}"]}, "file": 3, "id": 1, "id": 2}])",
       "invalid type: integer `3`, expected a string at line 1 column 33"},
      {R"([[1, "repo", "a.py", 1]])", "invalid length 4, expected struct Case with 5 elements at line 1 column 23"},
      {R"([[1, "repo", "a.py", 1, 2, 3]])", "trailing characters at line 1 column 28"},
      {R"({"id": 1})", "invalid type: map, expected a sequence at line 1 column 0"},
      {"[\n 3]", "invalid type: integer `3`, expected struct Case at line 2 column 2"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      // Syntax errors are met in the same single pass.
      {"[{", "EOF while parsing an object at line 1 column 2"},
      {"not json", "expected ident at line 1 column 2"},
      {"[1,]", "invalid type: integer `1`, expected struct Case at line 1 column 2"},
      {R"([{"id": 1,}])", "trailing comma at line 1 column 11"},
      {R"([{"id" 1}])", "expected `:` at line 1 column 8"},
      {R"([{"id": 01}])", "invalid number at line 1 column 10"},
      {R"([{"lang": {"a": [1 2]}}])", "expected `,` or `]` at line 1 column 20"},
      {"[{\"lang\": \"a\tb\"}]", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {R"([{"id": "\ud800x"}])", "unexpected end of hex escape at line 1 column 16"},
      {"[] x", "trailing characters at line 1 column 4"},
  };
  // A fresh fixture per case, so each cases.json is written into its own folder and earlier cases
  // leave nothing behind.
  for (const Case& c : cases) {
    Fixture f(c.cases);
    RunResult r = f.run();
    EXPECT_EQ(r.status, 1) << c.cases;
    EXPECT_EQ(r.out, "") << c.cases;
    EXPECT_EQ(r.err, "Error: " + c.error + "\n") << c.cases;
  }
}

TEST(ReimplEval, UnreadableInputs) {
  const std::string one = R"([{"id": 7, "repo_root": "repo", "file": "a.py", "start_line": 1, "end_line": 2}])";
  {
    Fixture f(one);
    // A directory named like a case file: 7.py must be read as a file, so the run stops with the
    // system's is-a-directory error.
    std::filesystem::create_directories(f.dir / "impls/m1/7.py");
    RunResult r = f.run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Is a directory (os error 21)\n");
  }
  {
    Fixture f(one);
    // A missing impls folder and a missing cases file both end with status 1 and the system's
    // not-found error.
    RunResult r = run_velmora({"reimpl-eval", "--cases", "cases.json", "--impls", "missing"}, "", f.dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: No such file or directory (os error 2)\n");
    r = run_velmora({"reimpl-eval", "--cases", "nope.json", "--impls", "impls"}, "", f.dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: No such file or directory (os error 2)\n");
  }
}

TEST(ReimplEval, ShippedExampleRuns) {
  // Runs the examples shipped in the source tree, checking only the leading count line and the n
  // of two model rows.
  RunResult r = run_velmora({"reimpl-eval", "--cases", "examples/reimpl/cases.json", "--impls", "examples/reimpl/impls"},
                            "", VELMORA_SOURCE_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("5 (case, model) re-implementations evaluated (1 missing)\n", 0), 0u) << r.out;
  // "model-a" padded to 10 columns plus "3" right-aligned in 5 gives seven spaces before the 3.
  EXPECT_NE(r.out.find("\nmodel-a       3  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nmodel-b       2  "), std::string::npos) << r.out;
}

}  // namespace
