// Unit name embeddings: phrases, batches, the cache, and the commands that use
// them, against the mock server on 127.0.0.1.
#include <gtest/gtest.h>

#include "embed_mock_server.h"
#include "embed/embed.h"
#include "support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::MockEmbedServer;
using test::MockResponse;

// Retries in these tests never wait.
void no_sleep(uint64_t) {}

// Units that carry only a name, with no embedding yet.
std::vector<Unit> units_named(const std::vector<std::string>& names) {
  std::vector<Unit> units(names.size());
  for (size_t i = 0; i < names.size(); ++i) units[i].name = names[i];
  return units;
}

// Reads the file afresh to count what is on disk, not what a cache object holds in memory; a
// missing file counts as 0.
size_t record_count(const fs::path& path) {
  return fs::exists(path) ? EmbeddingCache::load(path).entries.size() : 0;
}

class EmbedNames : public ::testing::Test {
 protected:
  void SetUp() override { env.clear_embedding_vars(); }
  // Without a now hook, these configs measure the retry window on the real clock.
  EmbedConfig client(uint32_t dims = 8) {
    EmbedConfig c = make_embed_config(server.endpoint(), "emb", "k-names-1", std::nullopt, dims);
    c.sleep = no_sleep;
    return c;
  }
  test::ScopedEnv env;
  MockEmbedServer server;
  test::TempDir dir;
  fs::path cache_path = dir / "cache/embeddings.bin";
};

// camelCase and underscores both split into lowercase words joined by single blanks; a name made
// only of underscores gives an empty phrase.
TEST(NamePhrase, WordsJoinedByBlanks) {
  EXPECT_EQ(name_phrase("getUserName"), "get user name");
  EXPECT_EQ(name_phrase("get_user_name"), "get user name");
  EXPECT_EQ(name_phrase("__init__"), "init");
  EXPECT_EQ(name_phrase("___"), "");
}

// {3,4} has length 5 and becomes {0.6,0.8}. Zero and empty vectors are left as they are instead of
// being divided by 0.
TEST(Normalize, UnitLengthInSinglePrecision) {
  std::vector<float> v = {3.0f, 4.0f};
  normalize(v);
  EXPECT_EQ(v, (std::vector<float>{0.6f, 0.8f}));
  std::vector<float> zero = {0.0f, 0.0f}, empty;
  normalize(zero);
  normalize(empty);
  EXPECT_EQ(zero, (std::vector<float>{0.0f, 0.0f}));
  EXPECT_TRUE(empty.empty());
}

// "load", "Load" and "load_" all become the phrase "load", so there is one distinct phrase and one
// request. "___" has an empty phrase and gets no vector. The stored vector is normalized and
// cached under model id and phrase.
TEST_F(EmbedNames, OnePhraseOneVectorSharedByItsUnits) {
  server.set_vector_for([](const std::string&, size_t) { return std::vector<float>{3.0f, 4.0f}; });
  std::vector<Unit> units = units_named({"load", "Load", "___", "load_"});
  EmbeddingCache cache = EmbeddingCache::load(cache_path);
  auto counts = embed_unit_names(units, client(), cache);
  ASSERT_TRUE(counts.is_ok()) << counts.error.message;
  EXPECT_EQ(counts.value->distinct, 1u);
  EXPECT_EQ(counts.value->cached, 0u);
  EXPECT_EQ(counts.value->fetched, 1u);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].inputs(), std::vector<std::string>{"load"});
  ASSERT_TRUE(units[0].embedding);
  EXPECT_EQ(*units[0].embedding, (std::vector<float>{0.6f, 0.8f}));
  EXPECT_EQ(units[1].embedding, units[0].embedding);
  EXPECT_EQ(units[3].embedding, units[0].embedding);
  EXPECT_EQ(cache.get("OpenAi:emb:8", "load"), units[0].embedding);
  EXPECT_FALSE(units[2].embedding);
}

// 130 phrases go out as batches of 64, 64 and 2, in sorted phrase order. The record counts seen
// when each request arrives (0, 64, 128) show the cache appended to the file after every batch,
// before the next request.
TEST_F(EmbedNames, BatchesOf64WithAnAppendAfterEach) {
  std::vector<std::string> names;
  for (int i = 0; i < 130; ++i) names.push_back("name_" + std::to_string(1000 + i));
  std::vector<size_t> records_seen;  // cache records on disk when each request arrives
  server.set_on_request([&](const test::MockRequest&) { records_seen.push_back(record_count(cache_path)); });

  std::vector<Unit> units = units_named(names);
  EmbeddingCache cache = EmbeddingCache::load(cache_path);
  auto counts = embed_unit_names(units, client(256), cache);
  ASSERT_TRUE(counts.is_ok()) << counts.error.message;
  EXPECT_EQ(counts.value->distinct, 130u);
  EXPECT_EQ(counts.value->fetched, 130u);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].inputs().size(), 64u);
  EXPECT_EQ(reqs[1].inputs().size(), 64u);
  EXPECT_EQ(reqs[2].inputs(), (std::vector<std::string>{"name 1128", "name 1129"}));  // sorted order
  EXPECT_EQ(records_seen, (std::vector<size_t>{0, 64, 128}));
  EXPECT_EQ(record_count(cache_path), 130u);

  // A rerun is served from the file; another size is another model.
  std::vector<Unit> again = units_named(names);
  EmbeddingCache reloaded = EmbeddingCache::load(cache_path);
  auto rerun = embed_unit_names(again, client(256), reloaded);
  ASSERT_TRUE(rerun.is_ok());
  EXPECT_EQ(rerun.value->cached, 130u);
  EXPECT_EQ(rerun.value->fetched, 0u);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(*again[7].embedding, *units[7].embedding);
  // A new size is a new model id, so all 130 are fetched again.
  auto resized = embed_unit_names(again, client(128), reloaded);
  EXPECT_EQ(resized.value->fetched, 130u);
}

// The first batch of 64 succeeds and the second gets a 401. The call fails, yet the 64 vectors of
// the first batch are already in the file.
TEST_F(EmbedNames, AFailedBatchKeepsEarlierBatchesInTheFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back(std::string("n").append(std::to_string(100 + i)));
  server.script({200, {}, test::embeddings_body(std::vector<std::vector<float>>(64, {2.0f}))});
  server.script({401, {}, "bad key"});
  std::vector<Unit> units = units_named(names);
  EmbeddingCache cache = EmbeddingCache::load(cache_path);
  auto counts = embed_unit_names(units, client(), cache);
  EXPECT_EQ(counts.error.message, "HTTP 401: bad key");
  EXPECT_EQ(record_count(cache_path), 64u);

  server.script({200, {}, "{}"});
  EmbeddingCache reloaded = EmbeddingCache::load(cache_path);
  // The reloaded cache already has 64 phrases, so only the other 6 are requested. The "{}" answer
  // then fails for lack of a data array.
  EXPECT_EQ(embed_unit_names(units, client(), reloaded).error.message, "response has no `data` array");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[2].inputs().size(), 6u);  // only what the file lacks
}

// "blocker" is a plain file, so the cache cannot be made under it. Both batches still set every
// unit's vector, and the failed write is reported once, not once per batch.
TEST_F(EmbedNames, ACacheThatCannotBeWrittenIsOneWarning) {
  test::write_file(dir / "blocker", "");
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back(std::string("n").append(std::to_string(100 + i)));
  std::vector<Unit> units = units_named(names);
  EmbeddingCache cache = EmbeddingCache::load(dir / "blocker/embeddings.bin");
  auto counts = embed_unit_names(units, client(), cache);
  ASSERT_TRUE(counts.is_ok()) << counts.error.message;
  EXPECT_EQ(counts.value->fetched, 70u);  // two batches, one warning
  for (const Unit& u : units) EXPECT_TRUE(u.embedding) << u.name;
  EXPECT_EQ(cache.warnings, std::vector<std::string>{"embedding cache " + (dir / "blocker/embeddings.bin").string() +
                                                      ": cannot be written (File exists (os error 17)); the vectors "
                                                      "of this run are not kept"});
}

// Each faulty answer (an overflowing value, a mismatched length, an empty vector) fails the call.
// It leaves the cache empty in memory and never creates the file.
TEST_F(EmbedNames, NothingOfAFaultyResponseIsCached) {
  const std::vector<std::string> bodies = {
      R"({"data":[{"index":0,"embedding":[1,0]},{"index":1,"embedding":[1e300,0]}]})",
      R"({"data":[{"index":0,"embedding":[1,0]},{"index":1,"embedding":[0,1,0]}]})",
      R"({"data":[{"index":0,"embedding":[1,0]},{"index":1,"embedding":[]}]})",
  };
  for (const auto& body : bodies) {
    server.script({200, {}, body});
    std::vector<Unit> units = units_named({"alpha", "beta"});
    EmbeddingCache cache = EmbeddingCache::load(cache_path);
    auto counts = embed_unit_names(units, client(), cache);
    EXPECT_FALSE(counts.is_ok()) << body;
    EXPECT_TRUE(cache.entries.empty()) << body;
    EXPECT_FALSE(fs::exists(cache_path)) << body;
  }
}

// With no endpoint, embed-test exits with 1 before it creates the cache folder.
TEST(EmbedCommands, NoEndpointStopsBeforeAnyWork) {
  test::ScopedEnv env;
  env.clear_embedding_vars();
  test::TempDir dir;
  const std::vector<std::string> cache_env = {"XDG_CACHE_HOME=" + (dir / "xdg").string()};
  auto r = test::run_velmora({"embed-test", "pickName", "getInitials"}, "", {}, cache_env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: set AZURE_AI_FOUNDRY_ENDPOINT (+ AZURE_AI_FOUNDRY_API_KEY or `az login`)\n");
  EXPECT_FALSE(fs::exists(dir / "xdg"));
}

// The binary against the mock server: vectors chosen per phrase, the cache in
// a scratch folder, nothing from the machine's own environment.
class EmbedEndToEnd : public ::testing::Test {
 protected:
  // Phrases in directions get their vector padded with zeros to the size asked for. Any other
  // phrase gets a one-hot vector on the next axis counted down from the last, e.g. axis 255 and
  // then 254 at 256 dimensions. That keeps it orthogonal to the listed directions as long as those
  // use the first axes.
  void SetUp() override {
    env.clear_embedding_vars();
    server.set_vector_for([this](const std::string& text, size_t dims) {
      std::vector<float> v(dims, 0.0f);
      auto it = directions.find(text);
      if (it != directions.end()) {
        for (size_t i = 0; i < it->second.size() && i < dims; ++i) v[i] = it->second[i];
      } else if (dims > 0) {
        v[dims - 1 - (next_axis++ % dims)] = 1.0f;  // unrelated to everything else
      }
      return v;
    });
  }
  // Each run gets the mock endpoint, a key and a cache home inside the scratch folder.
  test::RunResult run(std::vector<std::string> args, const std::filesystem::path& cwd = {}) {
    return test::run_velmora(args, "", cwd,
                             {"VELMORA_EMBED_ENDPOINT=" + server.endpoint(), "VELMORA_EMBED_API_KEY=k-1",
                              "XDG_CACHE_HOME=" + (dir / "xdg").string()});
  }
  // Where the binary keeps its cache under XDG_CACHE_HOME.
  std::string cache_file() const { return (dir / "xdg/velmora/embeddings.bin").string(); }

  test::ScopedEnv env;
  MockEmbedServer server;
  test::TempDir dir;
  std::map<std::string, std::vector<float>> directions;
  size_t next_axis = 0;
};

// Without --embeddings the two names share no word and form no pair, and no request or cache
// folder is made. With embeddings their cosine of 0.8432 clears the 0.6 score, and the one request
// lists the three phrases in sorted order.
TEST_F(EmbedEndToEnd, ScanPairsCloseNamesThatShareNoWord) {
  directions["pick localized label"] = {0.96f, 0.28f};
  directions["choose display title"] = {0.96f, -0.28f};  // cosine 0.8432
  const std::string tree = test::fixture("embed/names").string();

  auto plain = run({"scan", tree});
  EXPECT_EQ(plain.out, "3 units scanned, 0 duplicate groups (0 pairs, score >= 0.6)\n");
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "xdg"));

  auto first = run({"scan", "--embeddings", tree});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("1 pairs"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("labels.py:1-8  function pick_localized_label"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("people.py:1-8  function choose_display_title"), std::string::npos) << first.out;
  EXPECT_EQ(first.err, "embeddings: 3 distinct names (0 cached, 3 fetched) via OpenAi:text-embedding-3-small:256 [" +
                           cache_file() + "]\n");
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/embeddings");
  EXPECT_EQ(reqs[0].headers["api-key"], "k-1");
  EXPECT_EQ(reqs[0].body,
            R"({"dimensions":256,"input":["choose display title","count open orders","pick localized label"],)"
            R"("model":"text-embedding-3-small"})");

  auto rerun = run({"scan", "--embeddings", tree});
  EXPECT_EQ(rerun.out, first.out);
  EXPECT_EQ(rerun.err, "embeddings: 3 distinct names (3 cached, 0 fetched) via OpenAi:text-embedding-3-small:256 [" +
                           cache_file() + "]\n");
  EXPECT_EQ(server.requests().size(), 1u);

  // A floor above the cosine makes the names unrelated again.
  auto floored = run({"scan", "--embeddings", "--embed-floor", "0.9", tree});
  EXPECT_EQ(floored.out, plain.out);
}

// Without an endpoint, scan's message names all three endpoint variables.
TEST_F(EmbedEndToEnd, ScanWithoutEndpointFails) {
  auto r = test::run_velmora({"scan", "--embeddings", test::fixture("embed/names").string()}, "", {},
                             {"XDG_CACHE_HOME=" + (dir / "xdg").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: --embeddings needs AZURE_AI_FOUNDRY_ENDPOINT (or AZURE_OPENAI_ENDPOINT / VELMORA_EMBED_ENDPOINT)\n");
}

// Pairs are listed in argument order. The vectors are normalized, so {0,2} becomes {0,1}. The
// scores are (1,0)·(0.8,0.6)=0.8, (1,0)·(0,1)=0 and (0.8,0.6)·(0,1)=0.6.
TEST_F(EmbedEndToEnd, EmbedTestPrintsEveryPairInOrder) {
  directions["pick name"] = {1.0f, 0.0f};
  directions["pick localized label"] = {0.8f, 0.6f};
  directions["get initials"] = {0.0f, 2.0f};
  auto first = run({"embed-test", "pickName", "pickLocalizedLabel", "getInitials"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out,
            "model OpenAi:text-embedding-3-small:256 (3 fetched, 0 cached)\n"
            "0.800  pickName  ~  pickLocalizedLabel\n"
            "0.000  pickName  ~  getInitials\n"
            "0.600  pickLocalizedLabel  ~  getInitials\n");
  EXPECT_EQ(first.err, "");

  // At 2 dimensions the model id is new, so both phrases are fetched. "___" has no words, so it is
  // warned about and left out of every pair.
  auto again = run({"embed-test", "--embed-dims", "2", "getInitials", "___", "pick_name"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out,
            "model OpenAi:text-embedding-3-small:2 (2 fetched, 0 cached)\n"
            "0.000  getInitials  ~  pick_name\n");
  EXPECT_EQ(again.err, "embed-test: ___ has no words to embed; its pairs are skipped\n");

  // "pick name" at 256 dimensions is cached from the first run, and PickName has the same phrase.
  // So one lookup serves both names, their score is 1, and the server still has only two requests.
  auto cached = run({"embed-test", "pick_name", "PickName"});
  EXPECT_EQ(cached.out, "model OpenAi:text-embedding-3-small:256 (0 fetched, 1 cached)\n1.000  pick_name  ~  PickName\n");
  EXPECT_EQ(server.requests().size(), 2u);

  const std::string own = (dir / "own/cache.bin").string();
  // A cache file of its own starts empty, so the phrase is fetched and stored there.
  auto elsewhere = run({"embed-test", "--embed-cache", own, "pick_name", "PickName"});
  EXPECT_EQ(elsewhere.out, "model OpenAi:text-embedding-3-small:256 (1 fetched, 0 cached)\n1.000  pick_name  ~  PickName\n");
  EXPECT_EQ(EmbeddingCache::load(own).entries.size(), 1u);
}

// A file whose first record does not read is warned about and left byte for byte. The scan still
// runs and still names that file in its summary.
TEST_F(EmbedEndToEnd, AFileThatIsNotACacheIsLeftAsItIs) {
  const std::string notes = (dir / "notes.md").string();
  const std::string text = "# Notes\n\nNothing to lose here.\n";
  test::write_file(notes, text);
  const std::string tree = test::fixture("embed/names").string();
  auto r = run({"scan", "--embeddings", "--embed-cache", notes, tree});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "embedding cache " + notes +
                       ": not an embedding cache (its first record does not read); left untouched, running without "
                       "the cache\n"
                       "embeddings: 3 distinct names (0 cached, 3 fetched) via OpenAi:text-embedding-3-small:256 [" +
                       notes + "]\n");
  EXPECT_EQ(test::read_file(notes), text);
}

// A service error ends the scan with exit status 1 and no output; the body is shown in the error.
TEST_F(EmbedEndToEnd, ServiceErrorsEndTheCommand) {
  server.script({401, {}, "{\"error\":\"invalid key\"}"});
  auto r = run({"scan", "--embeddings", test::fixture("embed/names").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: HTTP 401: {\"error\":\"invalid key\"}\n");
}

// Review fills the cache. The diff command, run in a copy of the tree, embeds twice, first 3 names
// and then 1, and both passes are served from that cache, so the server sees one request in all.
TEST_F(EmbedEndToEnd, ReviewAndDiffEmbedTheirUnits) {
  const std::string tree = test::fixture("embed/names").string();
  auto review = run({"review", "--embeddings", tree});
  ASSERT_EQ(review.status, 0) << review.err;
  EXPECT_EQ(review.err, "embeddings: 3 distinct names (0 cached, 3 fetched) via OpenAi:text-embedding-3-small:256 [" +
                            cache_file() + "]\n");

  test::TempDir repo;
  for (std::string f : {"labels.py", "people.py"})
    test::write_file(repo / f, test::read_file(test::fixture("embed/names/" + f)));
  test::write_file(repo / "change.diff",
                   "--- a/people.py\n+++ b/people.py\n@@ -10,0 +11,1 @@\n+    total = 0\n");
  auto diff = run({"diff", "--embeddings", "--diff", "change.diff"}, repo.path);
  ASSERT_EQ(diff.status, 0) << diff.err;
  const std::string via = " via OpenAi:text-embedding-3-small:256 [" + cache_file() + "]\n";
  EXPECT_EQ(diff.err, "embeddings: 3 distinct names (3 cached, 0 fetched)" + via +
                          "embeddings: 1 distinct names (1 cached, 0 fetched)" + via);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace velmora
