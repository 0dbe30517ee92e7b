// The embedding cache file: record layout, loading of damaged files, appends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "embed_mock_server.h"
#include "embed/embed_cache.h"
#include "support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Dereferences the optional result, so it is only called with sizes the format can hold.
std::string record(const std::string& model, const std::string& phrase, const std::vector<float>& v) {
  return *encode_cache_record(model, phrase, v);
}

// Turns an absent embedding into an empty vector, so a missing entry compares as a plain value.
std::vector<float> vec_of(const Embedding& e) { return e ? *e : std::vector<float>{}; }

TEST(EmbedCache, TheExampleRecordByteForByte) {
  TempDir dir;
  const fs::path path = dir / "a/b/embeddings.bin";
  // Neither the file nor its folders exist yet, and loading a missing path gives an empty cache.
  EmbeddingCache cache = EmbeddingCache::load(path);
  EXPECT_TRUE(cache.entries.empty());
  // insert hands back the stored embedding, the same one that get returns.
  Embedding shared = cache.insert("OpenAi:m:2", "ab", {1.0f, 0.0f});
  EXPECT_EQ(cache.get("OpenAi:m:2", "ab"), shared);
  // flush returns a value only on failure, so an empty result means the write worked. It also
  // creates the missing a/b folders.
  ASSERT_FALSE(cache.flush());
  EXPECT_TRUE(cache.pending.empty());

  // The length, 26, is given explicitly because the literal holds zero bytes that would otherwise
  // end it early.
  const std::string want("\x0a\x00OpenAi:m:2\x02\x00" "ab\x02\x00\x00\x00\x80\x3f\x00\x00\x00\x00", 26);
  EXPECT_EQ(test::read_file(path), want);
  EXPECT_EQ(vec_of(EmbeddingCache::load(path).get("OpenAi:m:2", "ab")), (std::vector<float>{1.0f, 0.0f}));
}

TEST(EmbedCache, LoadingStopsAtACutRecord) {
  TempDir dir;
  const std::string first = record("M:x:3", "load", {0.5f, 0.25f, -1.0f});
  const std::string second = record("M:x:3", "save file", {1.0f, 2.0f, 3.0f});
  const std::string whole = first + second;
  // Tries every prefix of the two records. From first.size() on, the first record reads and
  // whole_end stays at its end, while any part of the second is dropped; a cut inside the first
  // leaves nothing.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    test::write_file(dir / "c.bin", whole.substr(0, cut));
    EmbeddingCache cache = EmbeddingCache::load(dir / "c.bin");
    EXPECT_EQ(cache.entries.size(), cut >= first.size() ? 1u : 0u) << cut;
    EXPECT_EQ(cache.whole_end, cut >= first.size() ? first.size() : 0u) << cut;
    if (cut >= first.size()) {
      EXPECT_EQ(vec_of(cache.get("M:x:3", "load")), (std::vector<float>{0.5f, 0.25f, -1.0f}));
    }
  }
}

TEST(EmbedCache, LastRecordWinsAndModelsStaySeparate) {
  TempDir dir;
  test::write_file(dir / "c.bin", record("A:m:1", "name", {1.0f}) + record("B:m:1", "name", {2.0f}) +
                                      record("A:m:1", "name", {3.0f}) + record("A:m:1", "bad\xff", {4.0f}));
  EmbeddingCache cache = EmbeddingCache::load(dir / "c.bin");
  // Three keys remain: the two A entries for "name" collapse into the later one, and B keeps its
  // own.
  EXPECT_EQ(cache.entries.size(), 3u);
  EXPECT_EQ(vec_of(cache.get("A:m:1", "name")), std::vector<float>{3.0f});
  EXPECT_EQ(vec_of(cache.get("B:m:1", "name")), std::vector<float>{2.0f});
  // The invalid byte in the phrase is replaced by U+FFFD on load, so the key is looked up in that
  // UTF-8 form.
  EXPECT_EQ(vec_of(cache.get("A:m:1", "bad\xef\xbf\xbd")), std::vector<float>{4.0f});  // lossy UTF-8
  EXPECT_FALSE(cache.get("C:m:1", "name"));
}

TEST(EmbedCache, FlushWithNothingPendingTouchesNothing) {
  TempDir dir;
  const fs::path path = dir / "sub/c.bin";
  EmbeddingCache cache = EmbeddingCache::load(path);
  // With nothing pending, flush does not even create the folder.
  EXPECT_FALSE(cache.flush());
  EXPECT_FALSE(fs::exists(dir / "sub"));

  cache.insert("A:m:1", "x", {1.0f});
  ASSERT_FALSE(cache.flush());
  const auto size = fs::file_size(path);
  ASSERT_FALSE(cache.flush());  // the pending list was emptied
  EXPECT_EQ(fs::file_size(path), size);
}

TEST(EmbedCache, AppendsAfterACutTailStayReadable) {
  TempDir dir;
  const fs::path path = dir / "c.bin";
  const std::string first = record("A:m:2", "one", {1.0f, 0.0f});
  const std::string second = record("A:m:2", "two", {0.0f, 1.0f});
  const std::string third = record("A:m:2", "three", {0.6f, 0.8f});

  // The tail was cut before this run loaded the file.
  test::write_file(path, first + second.substr(0, second.size() - 3));
  EmbeddingCache cache = EmbeddingCache::load(path);
  cache.insert("A:m:2", "three", {0.6f, 0.8f});
  ASSERT_FALSE(cache.flush());
  // The load stopped at the end of first, so flush writes from there, replacing the cut bytes of
  // second with third.
  EXPECT_EQ(test::read_file(path), first + third);

  // Another writer left a cut tail after this run loaded the file.
  test::write_file(path, test::read_file(path) + second.substr(0, 5));
  cache.insert("A:m:2", "two", {0.0f, 1.0f});
  ASSERT_FALSE(cache.flush());
  // The five stray bytes past the end this run knew of are replaced as well, leaving three whole
  // records.
  EXPECT_EQ(test::read_file(path), first + third + second);
  EXPECT_EQ(EmbeddingCache::load(path).entries.size(), 3u);
}

TEST(EmbedCache, EntriesTooLongForTheFormatStayInMemory) {
  // The model length, phrase length and vector count each fit up to 65535, and one more fails, so
  // 65535 floats still encode.
  EXPECT_TRUE(encode_cache_record(std::string(65535, 'm'), "p", std::vector<float>(65535)));
  EXPECT_FALSE(encode_cache_record(std::string(65536, 'm'), "p", {1.0f}));
  EXPECT_FALSE(encode_cache_record("m", std::string(65536, 'p'), {1.0f}));
  EXPECT_FALSE(encode_cache_record("m", "p", std::vector<float>(65536)));

  TempDir dir;
  EmbeddingCache cache = EmbeddingCache::load(dir / "c.bin");
  const std::string long_phrase(70000, 'w');
  // This entry is too long to encode, so it is kept in memory and skipped by flush.
  cache.insert("A:m:1", long_phrase, {1.0f});
  cache.insert("A:m:1", "wide", std::vector<float>(70000, 0.5f));
  cache.insert("A:m:1", "short", {2.0f});
  ASSERT_FALSE(cache.flush());
  // Only the one entry that encodes reaches the file.
  EXPECT_EQ(test::read_file(dir / "c.bin"), record("A:m:1", "short", {2.0f}));
  EXPECT_EQ(vec_of(cache.get("A:m:1", long_phrase)), std::vector<float>{1.0f});
  EXPECT_EQ(cache.get("A:m:1", "wide")->size(), 70000u);
}

TEST(EmbedCache, FlushErrorsCarryTheOsTextAndClearPending) {
  TempDir dir;
  test::write_file(dir / "file", "x");
  // The path's parent is a regular file, so creating the folder fails.
  EmbeddingCache cache = EmbeddingCache::load(dir / "file/c.bin");
  cache.insert("A:m:1", "x", {1.0f});
  auto err = cache.flush();
  ASSERT_TRUE(err);
  // The message carries the system error text together with its errno value, 17 here.
  EXPECT_EQ(err->message, "File exists (os error 17)");
  // Pending is emptied even on failure, so a later flush does not retry these entries.
  EXPECT_TRUE(cache.pending.empty());
  EXPECT_TRUE(cache.get("A:m:1", "x"));  // still in memory
}

// Six records of one model, and the keys a load of `bytes` finds.
struct Sample {
  std::vector<std::string> records;
  std::string bytes;
  std::vector<size_t> starts;  // offset of each record
  // Every record has the 12-character model, a phrase "name i" and four floats, whose third value
  // varies with i.
  Sample() {
    for (int i = 0; i < 6; ++i) {
      // The offset is taken before appending, so starts[i] is where record i begins.
      starts.push_back(bytes.size());
      records.push_back(record("OpenAi:emb:4", "name " + std::to_string(i),
                               {0.5f, -0.5f, 0.25f * static_cast<float>(i), 1.0f}));
      bytes += records.back();
    }
  }
  // The offset of record i's vector length field.
  size_t count_at(size_t i) const { return starts[i] + records[i].size() - 2 - 16; }
};

std::vector<std::string> phrases_of(const EmbeddingCache& cache) {
  std::vector<std::string> out;
  // Entries are keyed by (model, phrase). Only phrases are compared, since every sample shares one
  // model.
  for (const auto& [key, vec] : cache.entries) out.push_back(key.second);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> names_except(std::initializer_list<int> lost) {
  std::vector<std::string> out;
  for (int i = 0; i < 6; ++i)
    if (std::find(lost.begin(), lost.end(), i) == lost.end()) out.push_back("name " + std::to_string(i));
  return out;
}

// Sorting puts the cache file before its damaged copy, whose name extends the cache file's name.
std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(EmbedCache, DamageInTheMiddleKeepsEveryRecordThatReads) {
  const Sample s;
  struct Case {
    std::string what;
    std::string bytes;
    std::vector<std::string> readable;
  };
  // Flips bits of one byte in a copy of the sample and leaves the other bytes intact.
  auto with = [&](size_t at, unsigned char x) {
    std::string b = s.bytes;
    b[at] = static_cast<char>(static_cast<unsigned char>(b[at]) ^ x);
    return b;
  };
  // The count field is the two bytes before the last 16, which are the four 4-byte floats, and XOR
  // with 0x04 ^ 0x03 turns the count 4 into 3. starts + 1 is the high byte of the model length.
  // starts[3] + 14 skips a two-byte length and the 12-character model to reach the phrase length.
  // Four stray bytes inserted before record 3 lose nothing, and zeroing record 5's header counts
  // as damage, not a torn tail.
  const std::vector<Case> cases = {
      {"model length +1", with(s.starts[2], 0x01), names_except({2})},
      {"model length +0x8000", with(s.starts[2] + 1, 0x80), names_except({2})},
      {"phrase length +0x0100", with(s.starts[3] + 14 + 1, 0x01), names_except({3})},
      {"vector length +1", with(s.count_at(1), 0x01), names_except({1})},
      {"vector length -1", with(s.count_at(1), 0x04 ^ 0x03), names_except({1})},
      {"vector length +0x0100 (runs past the end)", with(s.count_at(2) + 1, 0x01), names_except({2})},
      {"header overwritten", s.bytes.substr(0, s.starts[4]) + "xxxxxxxx" + s.bytes.substr(s.starts[4] + 8),
       names_except({4})},
      {"bytes inserted", s.bytes.substr(0, s.starts[3]) + std::string("\x07\x00zz", 4) + s.bytes.substr(s.starts[3]),
       names_except({})},
      {"last record's header zeroed", s.bytes.substr(0, s.starts[5]) + std::string(4, '\0') +
                                          s.bytes.substr(s.starts[5] + 4),
       names_except({5})},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path path = dir / "embeddings.bin";
    test::write_file(path, c.bytes);
    EmbeddingCache cache = EmbeddingCache::load(path);
    EXPECT_EQ(phrases_of(cache), c.readable) << c.what;
    // A damaged load gives exactly one warning, which names where the file was moved.
    ASSERT_EQ(cache.warnings.size(), 1u) << c.what;
    EXPECT_EQ(cache.warnings[0].rfind("embedding cache " + path.string() + ": damaged; moved to " + path.string() +
                                          ".damaged-",
                                      0),
              0u)
        << cache.warnings[0];

    // The damaged bytes are kept aside, whole; the fresh file holds the
    // records that read, in their order, and takes appends.
    const auto files = files_in(dir.path);
    ASSERT_EQ(files.size(), 2u) << c.what;
    // files[1] is the damaged copy, holding exactly the bytes that were written.
    EXPECT_EQ(test::read_file(dir.path / files[1]), c.bytes) << c.what;
    // The rewritten file scans as whole records only.
    EXPECT_EQ(scan_cache_bytes(test::read_file(path)).shape, CacheShape::Whole) << c.what;
    cache.insert("OpenAi:emb:4", "name new", {1.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_FALSE(cache.flush()) << c.what;
    EmbeddingCache again = EmbeddingCache::load(path);
    EXPECT_TRUE(again.warnings.empty()) << c.what;
    std::vector<std::string> want = c.readable;
    want.push_back("name new");
    // phrases_of sorts its result, and "name new" sorts after "name 0" through "name 5", so
    // appending it keeps want ordered.
    EXPECT_EQ(phrases_of(again), want) << c.what;
  }
}

TEST(EmbedCache, ATornTailIsTheOnlyThingEverCut) {
  const Sample s;
  // Cuts one and three bytes into record 5's header, one byte into its count field, and one byte
  // short of the end.
  for (size_t cut : {s.starts[5] + 1, s.starts[5] + 3, s.count_at(5) + 1, s.bytes.size() - 1}) {
    TempDir dir;
    const fs::path path = dir / "c.bin";
    test::write_file(path, s.bytes.substr(0, cut));
    EmbeddingCache cache = EmbeddingCache::load(path);
    // A cut inside the last record counts as a torn tail: there is no warning and no damaged copy.
    EXPECT_TRUE(cache.warnings.empty()) << cut;
    EXPECT_EQ(phrases_of(cache), names_except({5})) << cut;
    cache.insert("OpenAi:emb:4", "name 5", {0.0f, 1.0f, 0.0f, 0.0f});
    ASSERT_FALSE(cache.flush());
    // The flush overwrites from the start of the torn record.
    EXPECT_EQ(test::read_file(path), s.bytes.substr(0, s.starts[5]) +
                                         record("OpenAi:emb:4", "name 5", {0.0f, 1.0f, 0.0f, 0.0f}))
        << cut;
    EXPECT_EQ(files_in(dir.path), std::vector<fs::path>{"c.bin"});
  }
}

TEST(EmbedCache, AFileThatIsNotACacheIsLeftUntouched) {
  const Sample s;
  // Each case fails at the first record, including a model without a trailing size and an empty
  // phrase placed in front of valid records.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes", "# Notes\n\nThe release plan, in three steps:\n1. freeze\n2. test\n3. ship\n"},
      {"zeros", std::string(64, '\0')},
      {"three bytes", "abc"},
      {"first record cut short", s.records[0].substr(0, s.records[0].size() - 1)},
      {"a record without a size in its model", record("OpenAi:emb", "name", {1.0f})},
      {"an empty phrase", record("OpenAi:emb:1", "", {1.0f}) + s.bytes},
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
  };
  for (const auto& [what, bytes] : cases) {
    TempDir dir;
    const fs::path path = dir / "notes.md";
    test::write_file(path, bytes);
    EmbeddingCache cache = EmbeddingCache::load(path);
    EXPECT_TRUE(cache.entries.empty()) << what;
    EXPECT_EQ(cache.warnings, std::vector<std::string>{"embedding cache " + path.string() +
                                                        ": not an embedding cache (its first record does not read); "
                                                        "left untouched, running without the cache"})
        << what;
    cache.insert("OpenAi:emb:4", "name", {1.0f});
    // flush reports no error, yet it writes nothing to a file that is not a cache.
    EXPECT_FALSE(cache.flush()) << what;
    EXPECT_TRUE(cache.get("OpenAi:emb:4", "name")) << what;  // this run keeps it in memory
    EXPECT_EQ(test::read_file(path), bytes) << what;
    EXPECT_EQ(files_in(dir.path), std::vector<fs::path>{"notes.md"}) << what;
  }
}

TEST(EmbedCache, WhatALoadWouldNotReadBackIsNeitherLoadedNorWritten) {
  TempDir dir;
  const fs::path path = dir / "c.bin";
  const float inf = std::numeric_limits<float>::infinity();
  // The middle record holds infinity.
  test::write_file(path, record("OpenAi:m:2", "one", {1.0f, 0.0f}) + record("OpenAi:m:2", "two", {inf, 0.0f}) +
                             record("OpenAi:m:2", "three", {0.0f, 1.0f}));
  EmbeddingCache cache = EmbeddingCache::load(path);
  EXPECT_TRUE(cache.warnings.empty());
  // The infinite record is skipped on load without a warning, and the records around it still
  // read.
  EXPECT_EQ(phrases_of(cache), (std::vector<std::string>{"one", "three"}));
  const std::string before = test::read_file(path);
  // A NaN value, a model without a size and a phrase with a line break would not read back, so
  // flush skips all three.
  cache.insert("OpenAi:m:2", "nan", {std::nanf(""), 0.0f});
  cache.insert("no size", "phrase", {1.0f});
  cache.insert("OpenAi:m:2", "line\nbreak", {1.0f});
  ASSERT_FALSE(cache.flush());
  EXPECT_EQ(test::read_file(path), before);
  // Skipped entries still answer get for the rest of this run.
  EXPECT_TRUE(cache.get("no size", "phrase"));
}

TEST(EmbedCache, AFolderInPlaceOfTheFileIsOneWarning) {
  TempDir dir;
  fs::create_directories(dir / "c.bin");
  EmbeddingCache cache = EmbeddingCache::load(dir / "c.bin");
  EXPECT_EQ(cache.warnings, std::vector<std::string>{"embedding cache " + (dir / "c.bin").string() +
                                                      ": not a regular file; running without the cache"});
  cache.insert("OpenAi:m:1", "x", {1.0f});
  // The folder blocks writing without an error and without a second warning.
  EXPECT_FALSE(cache.flush());
  EXPECT_EQ(cache.warnings.size(), 1u);
  EXPECT_TRUE(fs::is_empty(dir / "c.bin"));
}

TEST(EmbedCache, DefaultPath) {
  test::ScopedEnv env;
  // XDG_CACHE_HOME wins over HOME. When neither is set, the path is relative to the working
  // directory.
  env.set("XDG_CACHE_HOME", "/xdg");
  env.set("HOME", "/home/u");
  EXPECT_EQ(EmbeddingCache::default_path(), fs::path("/xdg/velmora/embeddings.bin"));
  env.unset("XDG_CACHE_HOME");
  EXPECT_EQ(EmbeddingCache::default_path(), fs::path("/home/u/.cache/velmora/embeddings.bin"));
  env.unset("HOME");
  EXPECT_EQ(EmbeddingCache::default_path(), fs::path(".cache/velmora/embeddings.bin"));
}

}  // namespace
}  // namespace velmora
