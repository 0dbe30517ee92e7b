// The embedding cache file: record layout, loading of damaged files, appends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "embed_mock_server.h"
#include "embed/embed_cache.h"
#include "support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string record(const std::string& model, const std::string& phrase, const std::vector<float>& v) {
  return *encode_cache_record(model, phrase, v);
}

std::vector<float> vec_of(const Embedding& e) { return e ? *e : std::vector<float>{}; }

TEST(EmbedCache, TheExampleRecordByteForByte) {
  TempDir dir;
  const fs::path path = dir / "a/b/embeddings.bin";
  EmbeddingCache cache = EmbeddingCache::load(path);
  EXPECT_TRUE(cache.entries.empty());
  Embedding shared = cache.insert("OpenAi:m:2", "ab", {1.0f, 0.0f});
  EXPECT_EQ(cache.get("OpenAi:m:2", "ab"), shared);
  ASSERT_FALSE(cache.flush());
  EXPECT_TRUE(cache.pending.empty());

  const std::string want("\x0a\x00OpenAi:m:2\x02\x00" "ab\x02\x00\x00\x00\x80\x3f\x00\x00\x00\x00", 26);
  EXPECT_EQ(test::read_file(path), want);
  EXPECT_EQ(vec_of(EmbeddingCache::load(path).get("OpenAi:m:2", "ab")), (std::vector<float>{1.0f, 0.0f}));
}

TEST(EmbedCache, LoadingStopsAtACutRecord) {
  TempDir dir;
  const std::string first = record("M:x:3", "load", {0.5f, 0.25f, -1.0f});
  const std::string second = record("M:x:3", "save file", {1.0f, 2.0f, 3.0f});
  const std::string whole = first + second;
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
  EXPECT_EQ(cache.entries.size(), 3u);
  EXPECT_EQ(vec_of(cache.get("A:m:1", "name")), std::vector<float>{3.0f});
  EXPECT_EQ(vec_of(cache.get("B:m:1", "name")), std::vector<float>{2.0f});
  EXPECT_EQ(vec_of(cache.get("A:m:1", "bad\xef\xbf\xbd")), std::vector<float>{4.0f});  // lossy UTF-8
  EXPECT_FALSE(cache.get("C:m:1", "name"));
}

TEST(EmbedCache, FlushWithNothingPendingTouchesNothing) {
  TempDir dir;
  const fs::path path = dir / "sub/c.bin";
  EmbeddingCache cache = EmbeddingCache::load(path);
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
  EXPECT_EQ(test::read_file(path), first + third);

  // Another writer left a cut tail after this run loaded the file.
  test::write_file(path, test::read_file(path) + second.substr(0, 5));
  cache.insert("A:m:2", "two", {0.0f, 1.0f});
  ASSERT_FALSE(cache.flush());
  EXPECT_EQ(test::read_file(path), first + third + second);
  EXPECT_EQ(EmbeddingCache::load(path).entries.size(), 3u);
}

TEST(EmbedCache, EntriesTooLongForTheFormatStayInMemory) {
  EXPECT_TRUE(encode_cache_record(std::string(65535, 'm'), "p", std::vector<float>(65535)));
  EXPECT_FALSE(encode_cache_record(std::string(65536, 'm'), "p", {1.0f}));
  EXPECT_FALSE(encode_cache_record("m", std::string(65536, 'p'), {1.0f}));
  EXPECT_FALSE(encode_cache_record("m", "p", std::vector<float>(65536)));

  TempDir dir;
  EmbeddingCache cache = EmbeddingCache::load(dir / "c.bin");
  const std::string long_phrase(70000, 'w');
  cache.insert("A:m:1", long_phrase, {1.0f});
  cache.insert("A:m:1", "wide", std::vector<float>(70000, 0.5f));
  cache.insert("A:m:1", "short", {2.0f});
  ASSERT_FALSE(cache.flush());
  EXPECT_EQ(test::read_file(dir / "c.bin"), record("A:m:1", "short", {2.0f}));
  EXPECT_EQ(vec_of(cache.get("A:m:1", long_phrase)), std::vector<float>{1.0f});
  EXPECT_EQ(cache.get("A:m:1", "wide")->size(), 70000u);
}

TEST(EmbedCache, FlushErrorsCarryTheOsTextAndClearPending) {
  TempDir dir;
  test::write_file(dir / "file", "x");
  EmbeddingCache cache = EmbeddingCache::load(dir / "file/c.bin");
  cache.insert("A:m:1", "x", {1.0f});
  auto err = cache.flush();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "File exists (os error 17)");
  EXPECT_TRUE(cache.pending.empty());
  EXPECT_TRUE(cache.get("A:m:1", "x"));  // still in memory
}

TEST(EmbedCache, DefaultPath) {
  test::ScopedEnv env;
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
