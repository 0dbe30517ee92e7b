// End-to-end checks of the command-line surface and `show`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support.h"

using namespace velmora::test;

// Each case pairs an argument list with its expected exit status: 0 for version and help requests,
// 2 for usage errors (no command, an unknown command or option, a missing path, malformed or
// repeated values), and 1 for `show nocolon`, which parses as a command and then fails inside
// `show` itself.
TEST(Cli, ExitStatuses) {
  // Integer options accept plain decimal digits only, so "-1" and "0x10" are rejected. 4294967296
  // is one past the largest 32-bit unsigned value, so it overflows `--min-lines`. Boolean flags
  // take no value, so "--json=false" is an error, as is giving a flag or option twice.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"--version"}, 0},
      {{"-V"}, 0},
      {{"--help"}, 0},
      {{"-h"}, 0},
      {{"help"}, 0},
      {{"help", "scan"}, 0},
      {{"scan", "--help"}, 0},
      {{"nosuch"}, 2},
      {{"scan"}, 2},
      {{"scan", ".", "--bogus"}, 2},
      {{"scan", ".", "--threshold", "abc"}, 2},
      {{"scan", ".", "--min-tokens", "-1"}, 2},
      {{"scan", ".", "--min-tokens", "0x10"}, 2},
      {{"scan", ".", "--min-lines", "4294967296"}, 2},
      {{"scan", ".", "--profile", "Copies"}, 2},
      {{"scan", ".", "--threshold", "0.5", "--threshold", "0.7"}, 2},
      {{"scan", ".", "--json", "--json"}, 2},
      {{"scan", ".", "--json=false"}, 2},
      {{"embed-test", "onlyone"}, 2},
      {{"reimpl-eval", "--cases", "c.json"}, 2},
      {{"units"}, 2},
      {{"show"}, 2},
      {{"show", "nocolon"}, 1},
  };
  for (const auto& c : cases) {
    auto r = run_velmora(c.args);
    // The arguments are joined with a trailing space only so a failure message can show which case
    // failed.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    // Both streams are printed on failure, because a wrong status alone does not show which parser
    // branch answered.
    EXPECT_EQ(r.status, c.status) << joined << "\nstdout: " << r.out << "\nstderr: " << r.err;
  }
}

// With no arguments the help goes to stderr and stdout stays empty, which matches the usage-error
// status 2 checked above.
TEST(Cli, NoArgumentsPrintsHelpOnStderr) {
  auto r = run_velmora({});
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Detect duplicate/similar code in Python and TypeScript"), std::string::npos);
}

TEST(Cli, Version) {
  auto r = run_velmora({"--version"});
  EXPECT_EQ(r.out, "velmora 0.1.0\n");
}

// The subcommands must appear in this order in the top-level help, each with its about text.
TEST(Cli, HelpListsSubcommandsInOrderWithAboutTexts) {
  auto r = run_velmora({"--help"});
  const char* expected[][2] = {
      {"units", "List extracted units (functions, methods, classes) below a path"},
      {"diff", "Check the added code in a unified diff against the existing code in a repo"},
      {"review", "Duplicate candidates as compact markdown"},
      {"embed-test", "Embed identifiers and print their cosine similarity"},
      {"show", "Print source lines of a unit: `show path/to/file.py:10-40`"},
      {"scan", "Find similar unit pairs inside one repository (self-comparison)"},
      {"reimpl-eval", "Evaluate detection of LLM re-implementations of real repository functions"},
      {"bench", "Evaluate the detector on the LLM-implementation benchmark dataset"},
  };
  // `last` starts at 0, so the first name must also appear after the start of the output, which
  // holds because a usage header comes first.
  size_t last = 0;
  for (auto& e : expected) {
    // The name is searched as two spaces, the name, then a space, so that "show" cannot match
    // inside an about text or a longer command name.
    size_t at = r.out.find(std::string("  ") + e[0] + " ");
    ASSERT_NE(at, std::string::npos) << e[0];
    EXPECT_GT(at, last) << e[0] << " out of order";
    last = at;
    // The about text is searched anywhere in the output, not next to its name; only the names'
    // order is checked.
    EXPECT_NE(r.out.find(e[1]), std::string::npos) << e[1];
  }
}

// `help` alone is the program's help; `help CMD` and `CMD --help` agree and
// name the program in their usage line.
TEST(Cli, HelpSubcommandMatchesTheHelpFlags) {
  // `help` with no command prints exactly the same bytes as `--help`.
  EXPECT_EQ(run_velmora({"help"}).out, run_velmora({"--help"}).out);
  auto sub = run_velmora({"help", "review"});
  EXPECT_EQ(sub.out, run_velmora({"review", "--help"}).out);
  // The usage line names the program and the subcommand, so help produced for a subcommand must
  // carry the full path.
  EXPECT_NE(sub.out.find("Usage: velmora review [OPTIONS] PATHS..."), std::string::npos) << sub.out;
}

TEST(Cli, ScanHelpShowsOptionsAndDefaults) {
  auto r = run_velmora({"scan", "--help"});
  ASSERT_EQ(r.status, 0);
  for (const char* s :
       {"--threshold <THRESHOLD>", "[default: 0.6]", "--min-tokens <MIN_TOKENS>", "[default: 8]",
        "--min-name <MIN_NAME>", "[default: 0.3]", "--min-lines <MIN_LINES>", "[default: 6]",
        "--profile <PROFILE>", "[default: copies]", "--skip-tests", "--cross-file", "--pairs", "--fail-on-found",
        "--json", "--exclude <EXCLUDE>", "--embeddings", "--embed-dims <EMBED_DIMS>", "[default: 256]",
        "--embed-cache <EMBED_CACHE>", "--embed-floor <EMBED_FLOOR>", "[default: 0.5]",
        "Only report pairs whose units are in different files",
        "Exit with status 1 when anything is found (for CI)",
        "Optional semantic name similarity (Azure AI Foundry / Azure OpenAI / OpenAI-compatible embeddings)"}) {
    // Every option name, placeholder, default and help sentence must occur somewhere in the
    // output; their order is not checked except as below.
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  }
  // The embedding options come before the command's own options.
  EXPECT_LT(r.out.find("--embeddings"), r.out.find("--threshold"));
  // "--pairs" must be present while "--pairs-out" must not, so this distinguishes the real flag
  // from a longer option that merely starts with the same text.
  EXPECT_EQ(r.out.find("--pairs-out"), std::string::npos);
}

TEST(Cli, ReviewHelpDefaults) {
  auto r = run_velmora({"review", "--help"});
  for (const char* s : {"[default: 0.45]", "[default: 40]", "Only one tier: identical | near | similar",
                        "Skip the first N groups (paging)",
                        "most duplicated lines first) [default: score] [possible values: score, impact]"})
    EXPECT_NE(r.out.find(s), std::string::npos) << s;
  // `--min-tokens` belongs to `scan`; review's help must not list it.
  EXPECT_EQ(r.out.find("--min-tokens"), std::string::npos);
}

// A malformed value exits with 2, and stderr carries the parser's own reason. For "99999999999x"
// the digits already overflow before the "x" is reached, so "too large" is reported rather than
// "invalid digit".
TEST(Cli, UsageErrorsNameTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"scan", ".", "--min-tokens", "x"}, "invalid digit"},
      {{"scan", ".", "--min-lines", "4294967296"}, "too large"},
      {{"scan", ".", "--min-lines", "99999999999x"}, "too large"},
      {{"review", ".", "--max-groups", ""}, "empty string"},
      {{"scan", ".", "--threshold", "0.5x"}, "invalid float"},
      {{"review", ".", "--rank", "lines"}, "invalid value 'lines' [possible values: score, impact]"},
  };
  for (const auto& c : cases) {
    auto r = run_velmora(c.args);
    // Every case has at least three arguments; the third, the option name, labels a failure.
    EXPECT_EQ(r.status, 2) << c.args[2];
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
  }
}

// Line numbers are right-aligned in five columns before "| ". A start of 0 behaves like 1, a
// leading "+" is accepted, and a reversed range (9-4) or a range past the end (40-50) prints
// nothing and still exits 0. A range running past the end, 11-99 over 12 lines, is cut to 11-12.
TEST(Show, Ranges) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
  write_file(dir / "sub/file.py", text);
  // CRLF line endings must be stripped, so "a\r\nb\r\n" shows as "a" and "b" with no trailing
  // carriage return.
  write_file(dir / "crlf.py", "a\r\nb\r\n");
  std::string f = (dir / "sub/file.py").string();
  struct Case {
    std::string spec;
    int status;
    std::string out;
  } cases[] = {
      {f + ":2-3", 0, "    2| line2\n    3| line3\n"},
      {f + ":+3-+4", 0, "    3| line3\n    4| line4\n"},
      {f + ":7-7", 0, "    7| line7\n"},
      {f + ":0-2", 0, "    1| line1\n    2| line2\n"},
      {f + ":9-4", 0, ""},
      {f + ":11-99", 0, "   11| line11\n   12| line12\n"},
      {f + ":40-50", 0, ""},
      {(dir / "crlf.py").string() + ":1-2", 0, "    1| a\n    2| b\n"},
  };
  for (const auto& c : cases) {
    auto r = run_velmora({"show", c.spec});
    EXPECT_EQ(r.status, c.status) << c.spec << r.err;
    EXPECT_EQ(r.out, c.out) << c.spec;
  }
}

TEST(Show, Errors) {
  TempDir dir;
  write_file(dir / "a.py", "x\n");
  // The expected message for this file is the UTF-8 decoding error, not an I/O error.
  write_file(dir / "bin.py", std::string("\xff\xfe\x00", 3));
  // The FIFO case below depends on this node, so a failed mkfifo stops the test rather than
  // letting that case misreport.
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0600), 0);
  std::string a = (dir / "a.py").string();
  struct Case {
    std::string spec;
    std::string err;
  } cases[] = {
      {"nocolon", "Error: expected path:START-END\n"},
      {a + ":10", "Error: expected START-END\n"},
      {a + ":-3", "Error: cannot parse integer from empty string\n"},
      {a + ":x-3", "Error: invalid digit found in string\n"},
      {a + ":+-3", "Error: invalid digit found in string\n"},
      {a + ":1--3", "Error: invalid digit found in string\n"},
      {a + ":99999999999999999999-1", "Error: number too large to fit in target type\n"},
      // Read left to right: the first problem met is the one reported.
      {a + ":99999999999999999999x-1", "Error: number too large to fit in target type\n"},
      {a + ":1x99999999999999999999-1", "Error: invalid digit found in string\n"},
      {a + ":18446744073709551615-18446744073709551616", "Error: number too large to fit in target type\n"},
      {a + ":+-", "Error: invalid digit found in string\n"},
      {(dir / "missing.py").string() + ":1-2",
       "Error: reading " + (dir / "missing.py").string() +
           "\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {(dir / "bin.py").string() + ":1-2",
       "Error: reading " + (dir / "bin.py").string() + "\n\nCaused by:\n    stream did not contain valid UTF-8\n"},
      // only regular files are read: a device never ends, a FIFO may never open
      {"/dev/zero:1-2", "Error: /dev/zero is not a regular file\n"},
      {"/dev/null:1-2", "Error: /dev/null is not a regular file\n"},
      {(dir / "fifo.py").string() + ":1-2", "Error: " + (dir / "fifo.py").string() + " is not a regular file\n"},
      {dir.path.string() + ":1-2",
       "Error: reading " + dir.path.string() + "\n\nCaused by:\n    Is a directory (os error 21)\n"},
  };
  // Every error exits 1, writes nothing to stdout, and prints exactly one message. For "1--3" the
  // end is "-3", and its sign is read as an invalid digit.
  for (const auto& c : cases) {
    auto r = run_velmora({"show", c.spec});
    EXPECT_EQ(r.status, 1) << c.spec;
    EXPECT_EQ(r.err, c.err) << c.spec;
    EXPECT_EQ(r.out, "");
  }
}

// The file name contains a colon, so the spec is split at its last colon. With 100001 lines the
// numbers reach six digits: 99999 fills the five columns exactly, and 100000 overflows them with
// no padding, so neither line gets a leading space.
TEST(Show, PathKeepsEarlierColonsAndWideNumbers) {
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 100001; ++i) text += "x\n";
  write_file(dir / "d:e/f.py", text);
  auto r = run_velmora({"show", (dir / "d:e/f.py").string() + ":99999-100000"});
  EXPECT_EQ(r.out, "99999| x\n100000| x\n");
}
