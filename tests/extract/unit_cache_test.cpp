// The unit cache underneath loading: the record form (every field back as
// extraction gave it, damaged records refused whole) and the store (stat
// freshness with the racy rule, content keys, format changes, a damaged store
// file, the size cap).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extract/extract.h"
#include "extract/unit_cache.h"
#include "extract/unit_record.h"
#include "support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

const char* kPy =
    "import os\n"
    "@cache\n"
    "def load(path, mode='r'):\n"
    "    with open(path, mode) as f:\n"
    "        return [l.strip() for l in f if l]\n"
    "class Store:\n"
    "    x: int = 3\n"
    "    def __init__(self, root):\n"
    "        self.root = os.path.join(root, 'data', 42)\n"
    "    def test_get(self, key):\n"
    "        return self.items.get(key, None)\n"
    "CONFIG = dict(\n"
    "    a=1,\n"
    "    b='two',\n"
    ")\n";
const char* kTs =
    "export const handler = async (req: Req) => {\n"
    "  const body = await req.json();\n"
    "  return send(body.items.map((i) => i * 2), 'ok');\n"
    "};\n"
    "export class Repo {\n"
    "  constructor(private db: Db) {}\n"
    "  find(id: string) { return this.db.get(id) ?? null; }\n"
    "}\n"
    "export const TABLE = {\n"
    "  a: 1,\n"
    "  b: 'x',\n"
    "};\n";
const char* kTsx = "export function App({ n }: P) {\n  return <div className=\"a\">{n + 1}</div>;\n}\n";

// Every field a unit carries, so that a record that loses or bends one
// shows up as a difference.
void expect_same_units(const std::vector<Unit>& want, const std::vector<Unit>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Unit& a = want[i];
    const Unit& b = got[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.lang, b.lang);
    EXPECT_EQ(a.start_line, b.start_line);
    EXPECT_EQ(a.end_line, b.end_line);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.token_count, b.token_count);
    EXPECT_EQ(a.kgrams, b.kgrams);
    EXPECT_EQ(a.loose_kgrams, b.loose_kgrams);
    EXPECT_EQ(a.stmt_hashes, b.stmt_hashes);
    EXPECT_EQ(a.shape_hashes, b.shape_hashes);
    EXPECT_EQ(a.shape_seq, b.shape_seq);
    EXPECT_EQ(a.kinds, b.kinds);
    EXPECT_EQ(a.literals, b.literals);
    EXPECT_EQ(a.api, b.api);
    EXPECT_EQ(a.callees, b.callees);
    EXPECT_EQ(a.name_words, b.name_words);
    EXPECT_EQ(a.boilerplate, b.boilerplate);
    EXPECT_EQ(a.is_test, b.is_test);
  }
}

struct Source {
  Lang lang;
  const char* text;
};
const Source kSources[] = {{Lang::Python, kPy}, {Lang::TypeScript, kTs}, {Lang::Tsx, kTsx}};

}  // namespace

TEST(UnitRecord, EveryFieldComesBackUnderAnyPath) {
  // The record is written under one name and read under others: the name and
  // the test flag follow the path it is read under.
  for (const Source& s : kSources)
    for (const char* shown : {"src/app.x", "tests/app.x", "pkg/app.spec.ts", "test_app.py", ""}) {
      SCOPED_TRACE(shown);
      std::string record = encode_units(extract_units("lib/m.x", s.lang, s.text), 7);
      std::vector<Unit> got;
      ASSERT_TRUE(decode_units(record, 7, shown, s.lang, got));
      expect_same_units(extract_units(shown, s.lang, s.text), got);
    }
}

TEST(UnitRecord, EmptyFileRoundTrips) {
  std::vector<Unit> got;
  EXPECT_TRUE(decode_units(encode_units({}, 1), 1, "a.py", Lang::Python, got));
  EXPECT_TRUE(got.empty());
}

TEST(UnitRecord, DamagedRecordsAreRefusedWhole) {
  const std::string good = encode_units(extract_units("m.py", Lang::Python, kPy), 5);
  ASSERT_GT(good.size(), 200u);
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t format;
  };
  std::vector<Case> cases = {
      {"another format", good, 6},
      {"empty", "", 5},
      {"header only", good.substr(0, 20), 5},
      {"cut in the strings", good.substr(0, 60), 5},
      {"cut at the end", good.substr(0, good.size() - 1), 5},
      {"one byte more", good + "x", 5},
  };
  for (size_t at : {size_t{0}, size_t{4}, size_t{16}, size_t{40}, good.size() / 2, good.size() - 1}) {
    std::string flipped = good;
    flipped[at] ^= 0x20;
    cases.push_back({"flipped byte", flipped, 5});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Unit> out = extract_units("keep.py", Lang::Python, "def keep():\n    return 1\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(decode_units(c.bytes, c.format, "m.py", Lang::Python, out));
    ASSERT_EQ(out.size(), 1u);  // what was there before stays, nothing is added
    EXPECT_EQ(out[0].name, "keep");
  }
}

namespace {

struct Store {
  TempDir dir;
  CacheSettings settings;
  Store() { settings.dir = dir / "cache"; }
  UnitCacheHandle open(std::string* problem_out = nullptr) {
    std::string problem;
    UnitCacheHandle c = open_unit_cache(settings, problem);
    if (problem_out)
      *problem_out = problem;
    else
      EXPECT_EQ(problem, "");
    return c;
  }
};

// Sets a file's modification time (the change time moves regardless).
void set_mtime(const std::filesystem::path& p, timespec when) {
  timespec times[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

timespec mtime_of(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

}  // namespace

TEST(UnitCache, WarmAndColdGiveWhatExtractionGives) {
  Store s;
  TempDir src;
  write_file(src / "a.py", kPy);
  write_file(src / "b.ts", kTs);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    auto c = s.open();
    ASSERT_TRUE(c);
    expect_same_units(extract_units("a.py", Lang::Python, kPy), cached_file_units(*c, src / "a.py", Lang::Python, "a.py").units);
    expect_same_units(extract_units("b.ts", Lang::TypeScript, kTs),
                      cached_file_units(*c, src / "b.ts", Lang::TypeScript, "b.ts").units);
    // the same bytes under a test name: one record, the path's own flag
    expect_same_units(extract_units("tests/b.ts", Lang::TypeScript, kTs),
                      cached_file_units(*c, src / "b.ts", Lang::TypeScript, "tests/b.ts").units);
    EXPECT_EQ(unit_cache_problem(*c), "");
  }
}

TEST(UnitCache, EditsAreSeenWhateverTheStatSays) {
  // Each edit keeps the size; some also put the old modification time back,
  // the case a stat-only check would miss.
  const std::string v1 = "def first(a):\n    return a + 1\n";
  const std::string v2 = "def other(b):\n    return b * 2\n";
  ASSERT_EQ(v1.size(), v2.size());
  for (bool restore_mtime : {false, true})
    for (bool old_file : {false, true}) {
      SCOPED_TRACE(std::to_string(restore_mtime) + std::to_string(old_file));
      Store s;
      TempDir src;
      const auto f = src / "m.py";
      write_file(f, v1);
      // An old file is past the racy window; a fresh one is within it.
      if (old_file) set_mtime(f, timespec{1'600'000'000, 5});
      const timespec before = mtime_of(f);
      {
        auto c = s.open();
        EXPECT_EQ(cached_file_units(*c, f, Lang::Python, "m.py").units[0].name, "first");
      }
      write_file(f, v2);
      if (restore_mtime) set_mtime(f, before);
      auto c = s.open();
      auto units = cached_file_units(*c, f, Lang::Python, "m.py").units;
      ASSERT_EQ(units.size(), 1u);
      EXPECT_EQ(units[0].name, "other");
    }
}

TEST(UnitCache, AnotherFormatNeverReadsOldRecords) {
  Store s;
  TempDir src;
  write_file(src / "m.py", kPy);
  set_mtime(src / "m.py", timespec{1'600'000'000, 0});
  s.settings.format = 1;
  std::string shown = "m.py";
  {
    auto c = s.open();
    cached_file_units(*c, src / "m.py", Lang::Python, shown).units;
  }
  // Same file, same stat: a store of format 1 read as format 2 must extract
  // again (and still give the same units).
  s.settings.format = 2;
  auto c = s.open();
  expect_same_units(extract_units(shown, Lang::Python, kPy), cached_file_units(*c, src / "m.py", Lang::Python, shown).units);
  EXPECT_EQ(unit_cache_problem(*c), "");
}

TEST(UnitCache, ADamagedStoreFileIsReplaced) {
  Store s;
  std::filesystem::create_directories(s.settings.dir);
  write_file(s.settings.dir / "units.lmdb", std::string(100000, 'Z'));
  TempDir src;
  write_file(src / "m.py", kPy);
  std::string problem;
  auto c = s.open(&problem);
  ASSERT_TRUE(c);
  EXPECT_NE(problem.find("was unreadable"), std::string::npos) << problem;
  expect_same_units(extract_units("m.py", Lang::Python, kPy), cached_file_units(*c, src / "m.py", Lang::Python, "m.py").units);
  c.reset();
  auto again = s.open();  // the next run finds a sound store and says nothing
  ASSERT_TRUE(again);
}

TEST(UnitCache, AFolderThatCannotBeMadeMeansNoCache) {
  Store s;
  write_file(s.dir / "file", "x");
  s.settings.dir = s.dir / "file" / "cache";
  std::string problem;
  EXPECT_FALSE(s.open(&problem));
  EXPECT_NE(problem.find("unit cache not used: cannot create"), std::string::npos) << problem;
}

TEST(UnitCache, StaysUnderItsCapKeepingTheRecentlyUsed) {
  Store s;
  s.settings.max_bytes = 256 * 1024;
  TempDir src;
  // Each file is a different function body, so each has its own record.
  auto body = [](int i) {
    std::string t = "def f" + std::to_string(i) + "(x):\n";
    for (int k = 0; k < 60; ++k) t += "    x = x + " + std::to_string(i * 1000 + k) + " * len(str(x))\n";
    return t + "    return x\n";
  };
  for (int i = 0; i < 200; ++i) write_file(src / ("m" + std::to_string(i) + ".py"), body(i));
  for (int i = 0; i < 200; ++i) {
    auto c = s.open();
    auto f = src / ("m" + std::to_string(i) + ".py");
    cached_file_units(*c, f, Lang::Python, "m.py").units;
    flush_unit_cache(*c);
    EXPECT_LE(unit_cache_bytes(*c), s.settings.max_bytes) << "after file " << i;
    EXPECT_EQ(unit_cache_problem(*c), "");
  }
  // The oldest records went, the newest stayed.
  auto c = s.open();
  EXPECT_TRUE(unit_cache_holds(*c, Lang::Python, body(199)));
  EXPECT_FALSE(unit_cache_holds(*c, Lang::Python, body(0)));
}

TEST(UnitCache, JavaScriptRecordsStandApartAndLeaveTheFormatOfTheOthers) {
  const uint64_t f = unit_format();
  for (Lang l : {Lang::Python, Lang::TypeScript, Lang::Tsx}) EXPECT_EQ(lang_format(f, l), f);
  EXPECT_NE(lang_format(f, Lang::JavaScript), f);
  EXPECT_NE(lang_format(1, Lang::JavaScript), lang_format(2, Lang::JavaScript));

  // The same bytes as TypeScript and as JavaScript: two records.
  const std::string js = "function add(a, b) {\n  const sum = a + b;\n  return sum;\n}\n";
  Store s;
  TempDir src;
  write_file(src / "add.ts", js);
  write_file(src / "add.js", js);
  {
    auto c = s.open();
    cached_file_units(*c, src / "add.ts", Lang::TypeScript, "add.ts");
  }
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto c = s.open();
    EXPECT_TRUE(unit_cache_holds(*c, Lang::TypeScript, js));
    EXPECT_EQ(unit_cache_holds(*c, Lang::JavaScript, js), run == 1);
    expect_same_units(extract_units("add.js", Lang::JavaScript, js),
                      cached_file_units(*c, src / "add.js", Lang::JavaScript, "add.js").units);
    EXPECT_EQ(unit_cache_problem(*c), "");
  }
}
