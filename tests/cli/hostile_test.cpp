// End-to-end runs of the tree commands over generated hostile trees: extreme
// nesting, huge files, functions and lines, NUL bytes, invalid UTF-8 in names
// and contents, symbolic-link loops, unreadable folders, FIFOs and entries
// that are gone by the time they are read. Each tree also holds one planted
// copy (copy_a.py / copy_b.py), so every command must still find it: hostile
// neighbours may yield nothing, but must not hide the rest of the tree, block,
// crash or turn into an error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.h"

namespace fs = std::filesystem;
using namespace velmora::test;

namespace {

constexpr int kDeep = 100000;

const char* const kCopy = kLoadRows;

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string small_py(const std::string& name) { return "def " + name + "():\n    return 1\n"; }
std::string small_ts(const std::string& name) { return "function " + name + "() {\n  return 1;\n}\n"; }

// One hostile tree: how to build it, the `units` lines (up to the token
// count) that must appear, and the files the diff touches besides copy_b.py.
struct Case {
  std::string name;
  std::function<void(const fs::path&)> build;
  std::vector<std::string> units;
  std::vector<std::string> diff_files;
  std::vector<std::string> absent;  // texts no output may contain
  std::string note = "";            // what every command says on stderr about skipped files
  std::string diff_note = "";       // and what diff says before it about files it cannot find
};

// A note that may be either nothing or the given-up note: a file near its
// processor-time budget can land on either side of it.
const std::string kNoteOrGivenUp = "(none, or one parse took too long)";

void expect_note(const std::string& err, const std::string& before, const std::string& note) {
  if (note != kNoteOrGivenUp) {
    EXPECT_EQ(err, before + note);
    return;
  }
  const std::string given_up = "velmora: skipped 1 file (1 parse took too long); --verbose lists them\n";
  EXPECT_TRUE(err == before || err == before + given_up) << err;
}

std::vector<Case> cases() {
  return {
      {"deep_python_parentheses",
       [](const fs::path& d) {
         std::string deep = repeat("(", kDeep) + "1" + repeat(")", kDeep);
         write_file(d / "deep.py", "def deep():\n    return " + deep + "\n\n" + small_py("ok"));
       },
       {"deep.py:1-2 function deep (", "deep.py:4-5 function ok ("},
       {"deep.py"},
       {}},
      {"deep_typescript_brackets",
       [](const fs::path& d) {
         std::string deep = repeat("[", kDeep) + repeat("]", kDeep);
         write_file(d / "deep.ts", "function deep() {\n  return " + deep + ";\n}\n" + small_ts("ok"));
       },
       {"deep.ts:1-3 function deep (", "deep.ts:4-6 function ok ("},
       {"deep.ts"},
       {}},
      {"ten_megabyte_file",
       [](const fs::path& d) {
         // Over the default size limit: left out unread, and counted.
         write_file(d / "big.py", repeat("# " + std::string(98, 'x') + "\n", 100000) + small_py("head") +
                                      small_py("tail"));
       },
       {},
       {"big.py"},
       {"function head", "big.py"},
       "velmora: skipped 1 file (1 over 8 MiB); --verbose lists them\n"},
      {"hundred_thousand_line_function",
       [](const fs::path& d) {
         std::string body;
         write_file(d / "long.py", "def long():\n" + repeat("    x\n", 100000) + small_py("after"));
       },
       {"long.py:1-100001 function long (", "long.py:100002-100003 function after ("},
       {"long.py"},
       {}},
      {"megabyte_lines",
       [](const fs::path& d) {
         // A one-megabyte identifier and a one-megabyte string.
         write_file(d / "wide.py", "def wide():\n    return " + std::string(1 << 20, 'a') + "\n" + small_py("ok"));
         write_file(d / "wide.ts", "const w = '" + std::string(1 << 20, 'b') + "';\n" + small_ts("ok"));
       },
       {"wide.py:1-2 function wide (", "wide.py:3-4 function ok (", "wide.ts:2-4 function ok ("},
       {"wide.py", "wide.ts"},
       {}},
      {"nul_bytes",
       [](const fs::path& d) {
         write_file(d / "nul.py", small_py("before") + std::string("x = '\0\0'\n\0\n", 11) + small_py("after"));
         write_file(d / "nul.ts", small_ts("before") + std::string("\0", 1) + small_ts("after"));
       },
       {"nul.py:1-2 function before (", "nul.ts:1-3 function before ("},
       {"nul.py", "nul.ts"},
       {}},
      {"invalid_utf8",
       [](const fs::path& d) {
         write_file(d / "bad.py", "def bad():\n    return '\xff\xfe'\n");
         write_file(d / "na\xffme.py", small_py("named"));
         write_file(d / "d\xfe" / "inner.ts", small_ts("inner"));
       },
       {"na\xEF\xBF\xBDme.py:1-2 function named (", "d\xEF\xBF\xBD/inner.ts:1-3 function inner ("},
       {"bad.py"},
       {"function bad"},
       "velmora: skipped 1 file (1 not UTF-8); --verbose lists them\n"},
      {"symlink_loops",
       [](const fs::path& d) {
         write_file(d / "sub" / "inner.py", small_py("inner"));
         fs::create_directory_symlink(d, d / "sub" / "up");
         fs::create_directory_symlink(d / "sub", d / "loop");
         fs::create_symlink(d / "b.py", d / "a.py");
         fs::create_symlink(d / "a.py", d / "b.py");
         fs::create_symlink(d / "self.py", d / "self.py");
       },
       {"sub/inner.py:1-2 function inner ("},
       {"a.py", "self.py"},
       {"loop/", "up/"}},
      {"unreadable_entries",
       [](const fs::path& d) {
         write_file(d / "locked" / "hidden.py", small_py("hidden"));
         write_file(d / "secret.py", small_py("secret"));
         write_file(d / "open.py", small_py("visible"));
         fs::permissions(d / "secret.py", fs::perms::none);
         fs::permissions(d / "locked", fs::perms::none);
       },
       {"open.py:1-2 function visible ("},
       {"secret.py", "locked/hidden.py"},
       // The superuser reads through any permission bits.
       geteuid() == 0 ? std::vector<std::string>{} : std::vector<std::string>{"hidden", "secret"},
       geteuid() == 0 ? "" : "velmora: skipped 1 file (1 unreadable); --verbose lists them\n"},
      {"fifo_in_tree",
       [](const fs::path& d) {
         ASSERT_EQ(mkfifo((d / "pipe.py").c_str(), 0644), 0);
         ASSERT_EQ(mkfifo((d / "pipe.ts").c_str(), 0644), 0);
         write_file(d / "plain.ts", small_ts("plain"));
       },
       {"plain.ts:1-3 function plain ("},
       {"pipe.py", "pipe.ts"},
       {"pipe."}},
      // The Python scanner rescans every following comment line at each line
      // end inside a block: 30,000 of them would take half a minute per command,
      // so the file is given up within the parse budget, and the files
      // parsed after it on the same worker still parse.
      {"comment_run_inside_a_block",
       [](const fs::path& d) {
         std::string text = "def f():\n    x = 1\n";
         text += repeat("    # note\n", 30000);
         write_file(d / "comments.py", text);
         for (int i = 0; i < 8; ++i) write_file(d / ("after" + std::to_string(i) + ".py"), small_py("after"));
       },
       {"after0.py:1-2 function after (", "after7.py:1-2 function after ("},
       {"comments.py"},
       {},
       "velmora: skipped 1 file (1 parse took too long); --verbose lists them\n"},
      // Every level of an expression-bodied arrow is a statement holding all
      // levels below it: expanded afresh per level, 20,000 levels take
      // gigabytes. The file may also be given up within its budget (a slow
      // build), so its note is one of two.
      {"nested_arrow_functions",
       [](const fs::path& d) {
         write_file(d / "deep.ts", "function deep() { return " + repeat("(() => ", 20000) + "1" + repeat(")", 20000) +
                                       "; }\n");
         write_file(d / "ok.ts", small_ts("ok"));
       },
       {"ok.ts:1-3 function ok ("},
       {"deep.ts"},
       {},
       kNoteOrGivenUp},
      {"entries_gone_before_reading",
       [](const fs::path& d) {
         write_file(d / "here.py", small_py("here"));
         fs::create_symlink(d / "removed.py", d / "dangling.py");
         write_file(d / "removed.py", small_py("removed"));
         fs::remove(d / "removed.py");
       },
       {"here.py:1-2 function here ("},
       {"dangling.py", "removed.py", "never/existed.py"},
       {"removed", "dangling"},
       "",
       "velmora: 2 of 4 files of the diff are not in .: never/existed.py, removed.py (check --repo and the "
       "diff's path prefixes)\n"},
  };
}

// A diff adding copy_b.py whole and three lines at the top of each hostile file.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string diff_for(const Case& c) {
  std::string d = "--- /dev/null\n+++ b/copy_b.py\n@@ -0,0 +1,8 @@\n";
  std::string copy = kCopy;
  for (size_t at = 0; at < copy.size();) {
    size_t nl = copy.find('\n', at);
    d += '+';
    d.append(copy, at, nl - at);
    d += '\n';
    at = nl + 1;
  }
  for (const std::string& f : c.diff_files) d += "--- a/" + f + "\n+++ b/" + f + "\n@@ -1,0 +1,3 @@\n+a\n+b\n+c\n";
  return d;
}

bool not_built(const RunResult& r) { return r.err.find("not built yet") != std::string::npos; }

class Hostile : public ::testing::TestWithParam<Case> {};

TEST_P(Hostile, EveryCommandFinishesAndFindsThePlantedCopy) {
  const Case& c = GetParam();
  TempDir tmp;
  write_file(tmp / "copy_a.py", kCopy);
  write_file(tmp / "copy_b.py", kCopy);
  c.build(tmp.path);
  if (HasFatalFailure()) return;

  auto check_absent = [&](const std::string& what, const std::string& out) {
    for (const std::string& a : c.absent) EXPECT_EQ(out.find(a), std::string::npos) << what << " shows " << a;
  };

  RunResult units = run_velmora({"units", "."}, "", tmp.path);
  EXPECT_EQ(units.status, 0) << units.err;
  expect_note(units.err, "", c.note);
  std::vector<std::string> expected = c.units;
  expected.push_back("copy_a.py:1-8 function load_rows (");
  expected.push_back("copy_b.py:1-8 function load_rows (");
  // Each expected text starts a line: search after a newline.
  std::string listed = "\n" + units.out;
  for (const std::string& line : expected) EXPECT_NE(listed.find("\n" + line), std::string::npos) << line;
  check_absent("units", units.out);

  RunResult scan = run_velmora({"scan", "--json", "--fail-on-found", "."}, "", tmp.path);
  EXPECT_EQ(scan.status, 1) << scan.err;  // the planted copy was found
  expect_note(scan.err, "", c.note);
  EXPECT_TRUE(nlohmann::json::accept(scan.out)) << scan.out.substr(0, 200);
  EXPECT_NE(scan.out.find("copy_a.py"), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("copy_b.py"), std::string::npos) << scan.out;
  check_absent("scan", scan.out);
  // The whole-file token pass meets the same inputs: it finishes, and the
  // copy it finds inside the unit pair is not repeated.
  RunResult fragments = run_velmora({"scan", "--json", "--fragments", "."}, "", tmp.path);
  EXPECT_EQ(fragments.status, 0) << fragments.err;
  EXPECT_EQ(fragments.out, scan.out);

  RunResult review = run_velmora({"review", "."}, "", tmp.path);
  if (!not_built(review)) {
    EXPECT_EQ(review.status, 0) << review.err;
    expect_note(review.err, "", c.note);
    EXPECT_NE(review.out.find("copy_b.py"), std::string::npos) << review.out.substr(0, 2000);
  }

  RunResult diff = run_velmora({"diff", "--repo", "."}, diff_for(c), tmp.path);
  if (!not_built(diff)) {
    EXPECT_EQ(diff.status, 0) << diff.err;
    // Links the diff names (looping, dangling or not) are not followed, and said so.
    std::vector<std::string> named = c.diff_files;
    std::sort(named.begin(), named.end());
    std::string skipped;
    for (const std::string& f : named)
      if (fs::is_symlink(tmp.path / f))
        skipped += "diff: skipped " + f + ": goes through a symbolic link, which is not followed\n";
    expect_note(diff.err, skipped + c.diff_note, c.note);
    EXPECT_NE(diff.out.find("copy_b.py:1 load_rows  ~  copy_a.py:1 load_rows"), std::string::npos) << diff.out;
    check_absent("diff", diff.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, Hostile, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The diff is read as bytes: a file name with an invalid byte still names
// its file, and lines that are not UTF-8 (a Latin-1 file in the change) are
// counted like any other, never decoded.
TEST(HostileArgs, ADiffThatIsNotUtf8IsStillRead) {
  TempDir tmp;
  write_file(tmp / "na\xffme.py", small_py("named"));
  write_file(tmp / "notes.txt", "caf\xe9\n");
  RunResult named = run_velmora({"diff", "--repo", "."}, "+++ b/na\xffme.py\n@@ -0,0 +1,2 @@\n+x\n+y\n", tmp.path);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "no similar code found (1 new/changed units checked)\n");
  EXPECT_EQ(named.err, "");
  RunResult latin1 = run_velmora(
      {"diff", "--repo", "."},
      "+++ b/notes.txt\n@@ -0,0 +1 @@\n+caf\xe9\n+++ b/na\xffme.py\n@@ -0,0 +1,2 @@\n+x\n+y\n", tmp.path);
  EXPECT_EQ(latin1.status, 0) << latin1.err;
  EXPECT_EQ(latin1.out, "no similar code found (1 new/changed units checked)\n");
}

// A diff handed over as a pipe, as bash's <(git diff) does, is read to its end;
// FIFOs met in the tree, by contrast, read as empty (fifo_in_tree above).
TEST(HostileArgs, ADiffFromAPipeIsReadWhole) {
  TempDir tmp;
  write_file(tmp / "copy_a.py", kCopy);
  write_file(tmp / "copy_b.py", kCopy);
  Case none{"pipe", nullptr, {}, {}, {}};
  write_file(tmp / "change.diff", diff_for(none));
  RunResult r = run_program({"bash", "-c", std::string(VELMORA_BIN) + " diff --repo . --diff <(cat change.diff)"},
                            "", tmp.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("copy_b.py:1 load_rows  ~  copy_a.py:1 load_rows", 0), 0u) << r.out;
}

// The root itself is a FIFO: nothing to list, no error, no hang. A root that
// does not exist is an error naming it.
TEST(HostileArgs, ARootThatIsAFifoYieldsNothingAndAMissingOneFails) {
  TempDir tmp;
  ASSERT_EQ(mkfifo((tmp / "root.py").c_str(), 0644), 0);
  RunResult fifo = run_velmora({"units", "root.py"}, "", tmp.path);
  EXPECT_EQ(fifo.status, 0) << fifo.err;
  EXPECT_EQ(fifo.out, "");
  RunResult missing = run_velmora({"units", "missing"}, "", tmp.path);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("Error: cannot open missing\n", 0), 0u) << missing.err;
}

// A file name holding a control character is printed quoted, C-style, by
// every text and Markdown report, so that it can neither forge a line nor
// send an escape sequence to the terminal; other names print as they are.
TEST(HostileNames, ControlCharactersInNamesAreQuoted) {
  struct {
    std::string name, printed;
  } cases[] = {
      {"x.py:1-8  function compute_totals\n  plant_c.py", "\"x.py:1-8  function compute_totals\\n  plant_c.py\""},
      {"\x1B[31mred\x1B[0m.py", "\"\\033[31mred\\033[0m.py\""},
      {"over\rwrite.py", "\"over\\rwrite.py\""},
      {"c1\xC2\x9B" "2J.py", "\"c1\\302\\2332J.py\""},
      {"plain \"q\" name.py", "plain \"q\" name.py"},
  };
  // No control character but the line ends, and never the raw name once it
  // needs quoting.
  auto check = [](const std::string& what, const std::string& out, const std::string& name, const std::string& printed) {
    for (size_t i = 0; i < out.size(); ++i) {
      auto c = static_cast<unsigned char>(out[i]);
      bool c1 = c == 0xC2 && i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xE0) == 0x80;
      EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F || c1) << what << " prints byte " << int(c) << " at " << i;
    }
    if (printed != name) EXPECT_EQ(out.find(name), std::string::npos) << what << " prints the raw name";
  };
  for (const auto& c : cases) {
    TempDir tmp;
    write_file(tmp / "copy_a.py", kCopy);
    write_file(tmp / c.name, kCopy);

    RunResult units = run_velmora({"units", "."}, "", tmp.path);
    EXPECT_EQ(units.status, 0) << units.err;
    EXPECT_NE(units.out.find("\n" + c.printed + ":1-8 function load_rows ("), std::string::npos) << units.out;
    check("units", units.out, c.name, c.printed);

    RunResult scan = run_velmora({"scan", "."}, "", tmp.path);
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(scan.out.find("\n  " + c.printed + ":1-8  function load_rows\n"), std::string::npos) << scan.out;
    check("scan", scan.out, c.name, c.printed);

    RunResult review = run_velmora({"review", "."}, "", tmp.path);
    if (!not_built(review)) {
      EXPECT_EQ(review.status, 0) << review.err;
      EXPECT_NE(review.out.find("\n- " + c.printed + ":1-8 function load_rows\n"), std::string::npos) << review.out;
      check("review", review.out, c.name, c.printed);
    }

    write_file(tmp / "copy_b.py", kCopy);
    Case none{"names", nullptr, {}, {}, {}};
    RunResult diff = run_velmora({"diff", "--repo", "."}, diff_for(none), tmp.path);
    if (!not_built(diff)) {
      EXPECT_EQ(diff.status, 0) << diff.err;
      EXPECT_NE(diff.out.find("copy_b.py:1 load_rows  ~  " + c.printed + ":1 load_rows  combined="), std::string::npos)
          << diff.out;
      check("diff", diff.out, c.name, c.printed);
    }
  }
}

}  // namespace
