// The unit cache seen from the command line: every tree command prints the
// same bytes with a cold cache, a warm one and --no-cache, through edits
// (also one that keeps size and modification time), a rename, a deletion and
// a copy under a test-file name; a damaged or unusable cache costs one
// warning line and nothing else; two runs may share one cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "support.h"

using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

const char* kParse =
    "def parse_config(path, defaults):\n"
    "    settings = {**defaults}\n"
    "    for raw in read_lines(path):\n"
    "        text = raw.split(\"#\", 1)[0].rstrip()\n"
    "        if \"=\" not in text:\n"
    "            continue\n"
    "        name, value = text.split(\"=\", 1)\n"
    "        settings[name.strip().lower()] = value.strip()\n"
    "    log.debug(\"loaded %d settings\", len(settings))\n"
    "    return settings\n";
// A copy with one parameter renamed: a pair every command reports.
const std::string kParseCopy = [] {
  std::string t = kParse;
  for (size_t at; (at = t.find("defaults")) != std::string::npos;) t.replace(at, 8, "fallback");
  return t;
}();
const char* kWeigh =
    "def weigh_items(items, limit):\n"
    "    heavy, light = [], []\n"
    "    for entry in items:\n"
    "        (heavy if entry.weight > limit else light).append(entry)\n"
    "    heavy.sort(key=lambda e: e.weight)\n"
    "    return heavy, light\n";
const char* kTs =
    "export function sumPrices(items: Item[], rate: number): number {\n"
    "  let total = 0;\n"
    "  for (const item of items) {\n"
    "    if (item.price > 0) {\n"
    "      total += item.price * rate;\n"
    "    }\n"
    "  }\n"
    "  console.log('total', total);\n"
    "  return Math.round(total);\n"
    "}\n";

const timespec kOld{1'600'000'000, 123};

// Every file of the tree gets one old modification time, so that warm runs
// take the stat path (files changed within the last seconds are always read).
void age_tree(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    timespec times[2] = {kOld, kOld};
    ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), times, 0), 0);
  }
}

struct Tree {
  TempDir dir;
  fs::path root;
  fs::path diff_file;
  Tree() : root(dir / "repo"), diff_file(dir / "change.diff") {
    write_file(root / "src/util.py", std::string(kParse) + "\n\n" + kWeigh);
    write_file(root / "src/copy.py", kParseCopy);
    write_file(root / "web/a.ts", kTs);
    write_file(root / "web/b.ts", kTs);
    // the diff adds the whole of src/util.py
    write_file(diff_file, "--- a/src/util.py\n+++ b/src/util.py\n@@ -0,0 +1,21 @@\n+x\n");
    age_tree(root);
  }
};

std::vector<std::vector<std::string>> commands(const Tree& t) {
  const std::string r = t.root.string();
  return {{"scan", r},
          {"scan", r, "--skip-tests", "--pairs", "--json"},
          {"review", r},
          {"review", r, "--skip-tests", "--brief"},
          {"units", r},
          {"diff", "--repo", r, "--diff", t.diff_file.string()}};
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

std::vector<std::string> with(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every command with --no-cache, with the shared warm cache and with a cold
// one: the same status and bytes on both streams (standard error holds only
// the notes on skipped files, which a warm run must repeat).
void expect_same_everywhere(const Tree& t, const fs::path& warm, const std::string& step) {
  TempDir cold;
  for (const auto& cmd : commands(t)) {
    SCOPED_TRACE(step + ": " + joined(cmd));
    RunResult want = run_velmora(with(cmd, {"--no-cache", "--quiet"}));
    ASSERT_EQ(want.err.find("warning"), std::string::npos) << want.err;
    for (const fs::path& cache : {warm, cold.path, warm}) {
      RunResult got = run_velmora(with(cmd, {"--cache-dir", cache.string(), "--quiet"}));
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.out, want.out);
      EXPECT_EQ(got.err, want.err);
    }
  }
}

}  // namespace

TEST(CacheCli, OutputsAreTheSameColdWarmAndWithout) {
  Tree t;
  TempDir warm;
  expect_same_everywhere(t, warm.path, "first");

  // Both copies must be found before the edits begin, or the steps below
  // would prove nothing about matching.
  RunResult first = run_velmora({"scan", t.root.string(), "--no-cache"});
  ASSERT_NE(first.out.find("copy.py"), std::string::npos) << first.out;

  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"edit",
       [&] {
         write_file(t.root / "src/util.py", std::string(kParse) + "\n\ndef weigh(items):\n    return len(items) * 2\n");
         age_tree(t.root);
       }},
      {"same size and time",
       [&] {
         // Same length, same modification time: only the content differs
         // (the unit's name, which every output shows).
         std::string text = kParseCopy;
         text.replace(text.find("parse_config"), 12, "parse_confit");
         ASSERT_EQ(text.size(), kParseCopy.size());
         write_file(t.root / "src/copy.py", text);
         age_tree(t.root);
       }},
      {"rename", [&] { fs::rename(t.root / "src/copy.py", t.root / "src/moved.py"); }},
      {"delete", [&] { fs::remove(t.root / "web/b.ts"); }},
      {"copy under a test name",
       [&] {
         fs::create_directories(t.root / "tests");
         fs::copy_file(t.root / "src/util.py", t.root / "tests/test_util.py");
       }},
      // A file that gives no units is never stored: its note on standard
      // error comes back on every warm run.
      {"a file that is not UTF-8",
       [&] {
         write_file(t.root / "src/latin.py", "def caf\xe9():\n    return 1\n");
         age_tree(t.root);
       }},
  };
  for (const Step& s : steps) {
    s.change();
    expect_same_everywhere(t, warm.path, s.what);
  }
  // The last step's note is really there, so its comparison above was not
  // one of two empty texts.
  RunResult warm_run = run_velmora({"scan", t.root.string(), "--cache-dir", warm.path.string(), "--quiet"});
  EXPECT_NE(warm_run.err.find("velmora: skipped 1 file"), std::string::npos) << warm_run.err;
}

TEST(CacheCli, AnUnusableCacheCostsOneWarningLine) {
  Tree t;
  struct Case {
    const char* what;
    std::function<fs::path(const TempDir&)> make;  // the cache folder to pass
    const char* warning;                            // the start of the one line
    bool again;                                     // still warns on a second run
  };
  const Case cases[] = {
      {"a damaged store file",
       [](const TempDir& d) {
         write_file(d / "c/units.lmdb", std::string(50000, '\x5a'));
         return d / "c";
       },
       "warning: unit cache at ", false},
      {"a file where the folder should be",
       [](const TempDir& d) {
         write_file(d / "c", "not a folder");
         return d / "c";
       },
       "warning: unit cache not used: cannot create ", true},
  };
  const std::vector<std::string> scan = {"scan", t.root.string()};
  const RunResult want = run_velmora(with(scan, {"--no-cache"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const fs::path cache = c.make(d);
    RunResult got = run_velmora(with(scan, {"--cache-dir", cache.string()}));
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.out, want.out);
    EXPECT_TRUE(got.err.starts_with(c.warning)) << got.err;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
    RunResult next = run_velmora(with(scan, {"--cache-dir", cache.string()}));
    EXPECT_EQ(next.out, want.out);
    EXPECT_EQ(!next.err.empty(), c.again) << next.err;
  }
}

TEST(CacheCli, AReadOnlyCacheIsReadAndNotWritten) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Tree t;
  TempDir d;
  const std::vector<std::string> scan = {"scan", t.root.string(), "--cache-dir", (d / "c").string()};
  const RunResult want = run_velmora({"scan", t.root.string(), "--no-cache"});
  ASSERT_EQ(run_velmora(scan).err, "");
  fs::permissions(d / "c", fs::perms::owner_read | fs::perms::owner_exec);
  for (const auto& f : fs::directory_iterator(d / "c")) fs::permissions(f.path(), fs::perms::owner_read);
  write_file(t.root / "src/new.py", kWeigh);
  RunResult got = run_velmora(scan);
  fs::permissions(d / "c", fs::perms::owner_all);
  EXPECT_EQ(got.out, run_velmora({"scan", t.root.string(), "--no-cache"}).out);
  EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << got.err;
  EXPECT_NE(got.out, want.out);  // the new file was seen
}

TEST(CacheCli, TwoRunsShareOneCache) {
  Tree t;
  TempDir d;
  const std::string cache = (d / "c").string();
  const std::vector<std::vector<std::string>> cmds = {{"scan", t.root.string(), "--cache-dir", cache},
                                                      {"review", t.root.string(), "--cache-dir", cache}};
  std::vector<RunResult> want;
  for (const auto& c : cmds) want.push_back(run_velmora(with({c[0], c[1]}, {"--no-cache"})));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<RunResult> got(4);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < got.size(); ++i)
      runs.emplace_back([&, i] { got[i] = run_velmora(cmds[i % 2]); });
    for (auto& r : runs) r.join();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].out, want[i % 2].out);
      EXPECT_EQ(got[i].err, "");
    }
    write_file(t.root / ("src/extra" + std::to_string(round) + ".py"), kParseCopy);
    want.clear();
    for (const auto& c : cmds) want.push_back(run_velmora(with({c[0], c[1]}, {"--no-cache"})));
  }
}
