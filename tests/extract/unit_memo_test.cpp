// Units kept between loads: unchanged files are reused, changed, added and
// removed ones are seen, and every load equals a fresh one.
#include "extract/unit_memo.h"

#include <gtest/gtest.h>

#include <chrono>

#include "extract/loading.h"
#include "support.h"

namespace velmora {
namespace {

using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> summary(const std::vector<Unit>& units) {
  std::vector<std::string> out;
  for (const Unit& u : units)
    out.push_back(u.file + ":" + std::to_string(u.start_line) + " " + u.name + " " + std::to_string(u.token_count));
  return out;
}

std::string fn(const std::string& name) { return "def " + name + "(x):\n    return x + 1\n"; }

TEST(UnitMemo, ReusesUnchangedFilesAndSeesEveryChange) {
  TempDir t;
  write_file(t / "a.py", fn("alpha"));
  write_file(t / "b.py", fn("beta"));
  write_file(t / "c.py", fn("gamma"));
  UnitMemo memo;
  MemoLoadStats stats;

  struct Step {
    const char* what;
    std::function<void()> change;
    size_t extracted;
  };
  const std::vector<Step> steps = {
      {"first load", [] {}, 3},
      {"nothing changed", [] {}, 0},
      {"a file grows", [&] { write_file(t / "a.py", fn("alpha") + fn("alpha_two")); }, 1},
      // Same size, other content: only the time stamp tells.
      {"same size, new time stamp",
       [&] {
         write_file(t / "b.py", fn("betx"));
         fs::last_write_time(t / "b.py", fs::last_write_time(t / "b.py") + std::chrono::seconds(5));
       },
       1},
      {"a file is added", [&] { write_file(t / "sub" / "d.py", fn("delta")); }, 1},
      {"a file is removed", [&] { fs::remove(t / "c.py"); }, 0},
      {"a file is ignored", [&] { write_file(t / ".gitignore", "a.py\n"); }, 0},
  };
  for (const Step& step : steps) {
    step.change();
    std::vector<Unit> got = load_units_memo(memo, t.path, {}, kDefaultLangs, &stats);
    EXPECT_EQ(summary(got), summary(load_units_with(t.path, {}))) << step.what;
    EXPECT_EQ(stats.extracted, step.extracted) << step.what;
  }
  EXPECT_EQ(memo.roots.begin()->second.size(), 2u) << "removed and ignored files are forgotten";
}

TEST(UnitMemo, ExcludesAndRootsAreKeptApart) {
  TempDir t;
  write_file(t / "pkg" / "a.py", fn("alpha"));
  write_file(t / "pkg" / "skip" / "b.py", fn("beta"));
  UnitMemo memo;
  EXPECT_EQ(summary(load_units_memo(memo, t.path, {"skip/"})), summary(load_units_with(t.path, {"skip/"})));
  EXPECT_EQ(summary(load_units_memo(memo, t.path, {})), summary(load_units_with(t.path, {})));
  // Display names are relative to the root asked for, so each root keeps its own units.
  EXPECT_EQ(summary(load_units_memo(memo, t / "pkg", {})), summary(load_units_with(t / "pkg", {})));
  EXPECT_EQ(summary(load_units_memo(memo, t.path, {})), summary(load_units_with(t.path, {})));
}

}  // namespace
}  // namespace velmora
