// The embedding service client against a scripted server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "embed_mock_server.h"
#include "embed/embed_client.h"
#include "support.h"

namespace velmora {
namespace {

using test::MockEmbedServer;
using test::MockResponse;
using test::ScopedEnv;

// Recorded waits move a fake clock, so that the retry window is measured in
// the waits the client asked for.
std::vector<uint64_t> g_sleeps;
// Seconds of fake time: each recorded wait adds its length here, and SetUp resets it to 0, so
// every fixture test starts its retry window at time 0.
double g_now = 0;
// Records the wait and advances the fake clock instead of sleeping, so the retry tests run at once
// and can compare the exact waits the client asked for.
void record_sleep(uint64_t seconds) {
  g_sleeps.push_back(seconds);
  g_now += static_cast<double>(seconds);
}
// Only configs built through the fixture's client() read this clock; tests that build their own
// config install record_sleep alone.
double fake_now() { return g_now; }

class EmbedClient : public ::testing::Test {
 protected:
  // Clearing the embedding variables keeps a key, token or endpoint from the machine's environment
  // out of every fixture test.
  void SetUp() override {
    env.clear_embedding_vars();
    g_sleeps.clear();
    g_now = 0;
  }
  // A client of the mock server with a key and recorded waits.
  EmbedConfig client(std::optional<std::string> key = "k-123") {
    // The trailing slash on the endpoint is dropped: the request target checked later is
    // "/embeddings", not "//embeddings". Passing std::nullopt as key leaves the client to find a
    // token instead.
    EmbedConfig c = make_embed_config(server.endpoint() + "/", "text-embedding-3-small", key, std::nullopt, 256);
    c.sleep = record_sleep;
    c.now = fake_now;
    return c;
  }
  ScopedEnv env;
  MockEmbedServer server;
};

// The endpoint text picks the style, and the style picks the URL shape and the default api-version
// unless one is given. Trailing slashes are trimmed first ("///" still yields one path). The last
// case shows that "openai.azure.com" after a slash instead of a dot is not taken as Azure OpenAI.
TEST(EmbedConfigTest, StyleUrlAndModelIdByEndpoint) {
  struct Case {
    std::string endpoint;
    std::optional<std::string> version;
    Style style;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"https://res.openai.azure.com", std::nullopt, Style::AzureOpenAi,
       "https://res.openai.azure.com/openai/deployments/dep-1/embeddings?api-version=2024-10-21"},
      {"https://res.openai.azure.com///", "2023-05-15", Style::AzureOpenAi,
       "https://res.openai.azure.com/openai/deployments/dep-1/embeddings?api-version=2023-05-15"},
      {"https://res.services.ai.azure.com/", std::nullopt, Style::Foundry,
       "https://res.services.ai.azure.com/models/embeddings?api-version=2024-05-01-preview"},
      {"https://ep.eastus.inference.ai.azure.com", "v9", Style::Foundry,
       "https://ep.eastus.inference.ai.azure.com/models/embeddings?api-version=v9"},
      {"https://ep.eastus2.models.ai.azure.com", std::nullopt, Style::Foundry,
       "https://ep.eastus2.models.ai.azure.com/models/embeddings?api-version=2024-05-01-preview"},
      // The Azure OpenAI test runs first, on the whole text.
      {"https://a.services.ai.azure.com/x.openai.azure.com", std::nullopt, Style::AzureOpenAi,
       "https://a.services.ai.azure.com/x.openai.azure.com/openai/deployments/dep-1/embeddings?api-version=2024-10-21"},
      {"http://127.0.0.1:9/v1//", std::nullopt, Style::OpenAi, "http://127.0.0.1:9/v1/embeddings"},
      {"https://api.example.com/openai.azure.com", std::nullopt, Style::OpenAi,
       "https://api.example.com/openai.azure.com/embeddings"},
  };
  for (const auto& c : cases) {
    EmbedConfig cfg = make_embed_config(c.endpoint, "dep-1", std::nullopt, c.version, 64);
    EXPECT_EQ(cfg.style, c.style) << c.endpoint;
    EXPECT_EQ(cfg.url(), c.url) << c.endpoint;
    // model_id is style name, model and dimensions joined by colons, e.g. "Foundry:dep-1:64".
    EXPECT_EQ(cfg.model_id(), std::string(style_name(c.style)) + ":dep-1:64");
  }
  EXPECT_EQ(make_embed_config("https://r.services.ai.azure.com", "text-embedding-3-small", {}, {}, 256).model_id(),
            "Foundry:text-embedding-3-small:256");
  // Without a dimension count the model id carries 0.
  EXPECT_EQ(make_embed_config("http://h", "m", {}, {}, std::nullopt).model_id(), "OpenAi:m:0");
}

// Keys come out in alphabetical order with no spaces and with quotes escaped. "dimensions" is left
// out when no size is given, and the Azure OpenAI body has no "model", since the deployment is
// named in its URL.
TEST(EmbedConfigTest, BodyIsCompactWithSortedKeys) {
  const std::vector<std::string> two = {"pick name", "get \"x\""};
  EXPECT_EQ(make_embed_config("http://h", "text-embedding-3-small", {}, {}, 256).request_body(two),
            R"({"dimensions":256,"input":["pick name","get \"x\""],"model":"text-embedding-3-small"})");
  EXPECT_EQ(make_embed_config("https://r.models.ai.azure.com", "m", {}, {}, std::nullopt).request_body({"a"}),
            R"({"input":["a"],"model":"m"})");
  EXPECT_EQ(make_embed_config("https://r.openai.azure.com", "dep", {}, {}, 8).request_body({"a"}),
            R"({"dimensions":8,"input":["a"]})");
}

// Each setting takes the first variable that is set, non-empty and valid UTF-8, in a fixed order.
// An empty Foundry endpoint passes to the Azure OpenAI one, and a non-UTF-8 Azure key passes to
// the Velmora key.
TEST(EmbedConfigTest, FromEnvTakesTheFirstUsableVariable) {
  ScopedEnv env;
  env.clear_embedding_vars();
  // With no endpoint variable at all there is no config.
  EXPECT_FALSE(EmbedConfig::from_env(256));

  env.set("AZURE_AI_FOUNDRY_ENDPOINT", "");
  env.set("AZURE_OPENAI_ENDPOINT", "https://r.openai.azure.com/");
  env.set("VELMORA_EMBED_ENDPOINT", "http://other");
  env.set("AZURE_OPENAI_EMBEDDING_DEPLOYMENT", "emb-dep");
  env.set("AZURE_OPENAI_API_KEY", "\xff\xfe");  // not UTF-8: skipped
  env.set("VELMORA_EMBED_API_KEY", "key-3");
  env.set("AZURE_OPENAI_API_VERSION", "2024-02-01");
  auto c = EmbedConfig::from_env(512);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->endpoint, "https://r.openai.azure.com");
  EXPECT_EQ(c->style, Style::AzureOpenAi);
  EXPECT_EQ(c->model, "emb-dep");
  EXPECT_EQ(c->api_key, "key-3");
  EXPECT_EQ(c->api_version, "2024-02-01");
  EXPECT_EQ(c->model_id(), "AzureOpenAi:emb-dep:512");

  // Without a deployment variable the model falls back to "text-embedding-3-small".
  env.unset("AZURE_OPENAI_EMBEDDING_DEPLOYMENT");
  EXPECT_EQ(EmbedConfig::from_env(1)->model, "text-embedding-3-small");
}

// Only ASCII digits with an optional leading plus are accepted. Signs, fractions, spaces, HTTP
// dates and values past the uint64 range all give nullopt, and the caller then uses its own
// backoff.
TEST(EmbedConfigTest, RetryAfterIsAPlainUnsignedNumber) {
  const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
      {"0", 0}, {"60", 60}, {"+2", 2}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"1.5", std::nullopt}, {"2 ", std::nullopt}, {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"99999999999999999999", std::nullopt}};
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_retry_after(text), want) << text;
}

// The entries are sorted stably by index. The second and third entries both count as index 0 and
// keep their order, and the first entry, index 1, goes last: {0,0,3}, {4,5,6}, {1,2.5,0}.
TEST(EmbedConfigTest, ResponseParsing) {
  auto ok = parse_embeddings_response(
      R"({"data":[{"index":1,"embedding":[1,2.5,0]},{"embedding":["x",null,3]},{"index":-1,"embedding":[4,5,6]}]})",
      3);
  ASSERT_TRUE(ok.is_ok()) << ok.error.message;
  // Missing or negative indexes count as 0 and keep their order; elements
  // that are not numbers read as 0.
  EXPECT_EQ(*ok.value, (Vectors{{0.0f, 0.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {1.0f, 2.5f, 0.0f}}));

  EXPECT_EQ(parse_embeddings_response(R"({"data":{}})", 1).error.message, "response has no `data` array");
  EXPECT_EQ(parse_embeddings_response(R"([1])", 1).error.message, "response has no `data` array");
  EXPECT_EQ(parse_embeddings_response(R"({"data":[{"embedding":[1]}]})", 2).error.message,
            "expected 2 embeddings, got 1");
  auto bad = parse_embeddings_response("not json", 1);
  ASSERT_FALSE(bad.is_ok());
  EXPECT_NE(bad.error.message.find("parse error"), std::string::npos) << bad.error.message;
}

// Errors count embeddings by position after sorting by index. In the fourth case index 0 comes
// first with 2 values, so the 1-value entry is embedding 1. Lengths are compared to embedding 0,
// and a value must fit a finite float: 1e300 and -1e39 are beyond the single-precision range.
TEST(EmbedConfigTest, AResponseIsWholeOrAnError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"data":[{"index":0,"embedding":[1,2]},{"index":1,"embedding":[]}]})",
       "embedding 1 of the response is empty"},
      {R"({"data":[{"index":0,"embedding":[1,2]},{"index":1}]})", "embedding 1 of the response is empty"},
      {R"({"data":[{"index":0,"embedding":[1,2]},{"index":1,"embedding":[1,2,3]}]})",
       "embedding 1 of the response has 3 values, embedding 0 has 2"},
      {R"({"data":[{"index":1,"embedding":[1]},{"index":0,"embedding":[1,2]}]})",
       "embedding 1 of the response has 1 values, embedding 0 has 2"},
      {R"({"data":[{"index":0,"embedding":[1,2]},{"index":1,"embedding":[1e300,0]}]})",
       "embedding 1 of the response holds a value that is not a finite number"},
      {R"({"data":[{"index":0,"embedding":[-1e39,2]},{"index":1,"embedding":[0,1]}]})",
       "embedding 0 of the response holds a value that is not a finite number"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(parse_embeddings_response(body, 2).error.message, message) << body;

  // A size other than the one asked for is the service's own choice.
  auto other_size = parse_embeddings_response(R"({"data":[{"embedding":[1,2,3]},{"index":1,"embedding":[4,5,6]}]})", 2);
  ASSERT_TRUE(other_size.is_ok()) << other_size.error.message;
  EXPECT_EQ(other_size.value->at(1), (std::vector<float>{4.0f, 5.0f, 6.0f}));
}

// The reversed server sends the data entries last to first, each with its index. The vectors still
// come back in input order, and a success needs no wait.
TEST_F(EmbedClient, SendsOneRequestAndOrdersVectorsByIndex) {
  server.set_reversed(true);
  auto r = client().embed_batch({"pick name", "get initials"});
  ASSERT_TRUE(r.is_ok()) << r.error.message;
  ASSERT_EQ(r.value->size(), 2u);
  EXPECT_EQ((*r.value)[0][0], 2.0f);  // first text: first axis, though sent last
  EXPECT_EQ((*r.value)[1][1], 2.0f);

  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/embeddings");
  EXPECT_EQ(reqs[0].headers["api-key"], "k-123");
  EXPECT_EQ(reqs[0].headers.count("authorization"), 0u);
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].body,
            R"({"dimensions":256,"input":["pick name","get initials"],"model":"text-embedding-3-small"})");
  EXPECT_TRUE(g_sleeps.empty());
}

// With no key, the Foundry token goes out as a Bearer authorization header, and no api-key header
// is sent.
TEST_F(EmbedClient, BearerTokenFromTheEnvironment) {
  env.set("AZURE_AI_FOUNDRY_TOKEN", "tok-env");
  ASSERT_TRUE(client(std::nullopt).embed_batch({"a"}).is_ok());
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].headers["authorization"], "Bearer tok-env");
  EXPECT_EQ(reqs[0].headers.count("api-key"), 0u);
}

// A 401 is not retried. The excerpt holds the first 600 bytes of the body, here 300 of the
// two-byte characters.
TEST_F(EmbedClient, ClientErrorFailsAtOnceWithABodyExcerpt) {
  std::string body;
  for (int i = 0; i < 400; ++i) body += "\xc3\xa9";  // 400 characters, 800 bytes
  server.script({401, {}, body});
  auto r = client().embed_batch({"a"});
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error.message, "HTTP 401: " + body.substr(0, 600));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(g_sleeps.empty());
}

// Both 429 and 503 are retried, and the Retry-After header name is matched case-insensitively. The
// third request gets the server's default success, so there are three requests and two zero-second
// waits.
TEST_F(EmbedClient, RateLimitsAndServerErrorsAreRetried) {
  server.script({429, {"Retry-After: 0"}, "slow down"});
  server.script({503, {"retry-after: +0"}, ""});
  auto r = client().embed_batch({"a", "b"});
  ASSERT_TRUE(r.is_ok()) << r.error.message;
  EXPECT_EQ(r.value->size(), 2u);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(g_sleeps, (std::vector<uint64_t>{0, 0}));
}

// 60 seconds is capped at 20, and 2 is taken as given. The date does not parse, so the third wait
// is the backoff for the third attempt, 4 seconds.
TEST_F(EmbedClient, RetryAfterIsCappedAndDatesFallBackToBackoff) {
  server.script({429, {"retry-after: 60"}, ""});
  server.script({429, {"retry-after: 2"}, ""});
  server.script({429, {"retry-after: Wed, 21 Oct 2015 07:28:00 GMT"}, ""});
  ASSERT_TRUE(client().embed_batch({"a"}).is_ok());
  EXPECT_EQ(g_sleeps, (std::vector<uint64_t>{20, 2, 4}));
}

// Four attempts at most, with backoff 1, 2 and 4 between them. A 5xx gives up with the status
// alone, no body excerpt.
TEST_F(EmbedClient, FourFailuresGiveUpWithoutWaitingAfterTheLast) {
  for (int i = 0; i < 4; ++i) server.script({503, {}, "busy"});
  auto r = client().embed_batch({"a"});
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error.message, "embedding request failed: HTTP 503");
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_EQ(g_sleeps, (std::vector<uint64_t>{1, 2, 4}));
}

// With a 50-second window the waits are 20 (t=20), 20 (t=40) and 10 (t=50), and attempt four still
// starts at t=50. With 30, after 20 and 10 nothing is left, so only three requests are made. A
// window of 0 allows one attempt and no wait.
TEST_F(EmbedClient, NoWaitOutlastsTheRetryWindow) {
  struct Case {
    uint64_t window;
    std::vector<uint64_t> sleeps;
    size_t requests;
  };
  // Every answer asks for 1000 seconds; each wait is capped at 20 and at
  // what is left of the window, and no attempt starts after it closed.
  const std::vector<Case> cases = {
      {120, {20, 20, 20}, 4},
      {50, {20, 20, 10}, 4},
      {30, {20, 10}, 3},
      {20, {20}, 2},
      {5, {5}, 2},
      {0, {}, 1},
  };
  for (const auto& c : cases) {
    g_sleeps.clear();
    for (int i = 0; i < 4; ++i) server.script({429, {"Retry-After: 1000"}, ""});
    const size_t before = server.requests().size();
    EmbedConfig cfg = client();
    cfg.retry_window = c.window;
    auto r = cfg.embed_batch({"a"});
    // Giving up after 429s names the status without the body.
    EXPECT_EQ(r.error.message, "embedding request failed: HTTP 429") << c.window;
    EXPECT_EQ(g_sleeps, c.sleeps) << c.window;
    EXPECT_EQ(server.requests().size() - before, c.requests) << c.window;
    // Drop what this case left unanswered.
    while (server.requests().size() - before < 4) (void)client().embed_batch({"drain"});
  }
}

// Only the secret this client sends is redacted: the key run masks k-123 but leaves the token, and
// the token run the reverse. The trailing newline shows up escaped as \n.
TEST_F(EmbedClient, SecretsEchoedByTheServiceAreRedacted) {
  const std::string echo = "bad request; you sent api-key: k-123 and Authorization: Bearer tok-env\n";
  server.script({400, {}, echo});
  auto keyed = client().embed_batch({"a"});
  EXPECT_EQ(keyed.error.message,
            "HTTP 400: bad request; you sent api-key: [redacted] and Authorization: Bearer tok-env\\n");

  env.set("AZURE_AI_FOUNDRY_TOKEN", "tok-env");
  server.script({403, {}, echo});
  auto tokened = client(std::nullopt).embed_batch({"a"});
  EXPECT_EQ(tokened.error.message,
            "HTTP 403: bad request; you sent api-key: k-123 and Authorization: Bearer [redacted]\\n");

  // The excerpt is cut after redacting: no part of a key at the cut survives.
  const std::string long_key(40, 'K');
  // A 320-byte body, 280 dots plus the 40-byte key, comes back as the dots and a single
  // "[redacted]".
  server.script({401, {}, std::string(280, '.') + long_key});
  auto cut = client(long_key).embed_batch({"a"});
  EXPECT_EQ(cut.error.message, "HTTP 401: " + std::string(280, '.') + "[redacted]");

}

// The length is given because of the embedded NUL. C0 bytes, DEL and the C1 character U+009B are
// escaped, while the backslash is printed as it is, not doubled.
TEST_F(EmbedClient, ControlBytesOfAnAnswerArePrintedEscaped) {
  server.script({400, {}, std::string("no\0pe\x1b[2J\r\nX-Forged: 1\x7f\xc2\x9b tab\there \\ ok", 39)});
  EXPECT_EQ(client().embed_batch({"a"}).error.message,
            "HTTP 400: no\\x00pe\\x1b[2J\\r\\nX-Forged: 1\\x7f\\u009b tab\\there \\ ok");
}

// A key or token with CR or LF is refused before any request is made, and the message names the
// variable without echoing the value. In the second case the bad Azure key is not skipped in
// favour of the Velmora key, unlike the non-UTF-8 key above.
TEST_F(EmbedClient, KeysAndTokensWithControlCharactersAreNotSent) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"VELMORA_EMBED_API_KEY", "k-1\r\nX-Injected: yes"}},
       "VELMORA_EMBED_API_KEY holds a control character (a line break, say); it is not sent"},
      {{{"AZURE_OPENAI_API_KEY", "k-2\n"}, {"VELMORA_EMBED_API_KEY", "fine"}},
       "AZURE_OPENAI_API_KEY holds a control character (a line break, say); it is not sent"},
      {{{"AZURE_AI_FOUNDRY_TOKEN", "tok\rX-Injected: yes"}},
       "AZURE_AI_FOUNDRY_TOKEN holds a control character (a line break, say); it is not sent"},
  };
  for (const auto& c : cases) {
    ScopedEnv vars;
    vars.set("VELMORA_EMBED_ENDPOINT", server.endpoint());
    for (const auto& [name, value] : c.vars) vars.set(name, value);
    std::optional<EmbedConfig> cfg = EmbedConfig::from_env(8);
    ASSERT_TRUE(cfg);
    cfg->sleep = record_sleep;
    auto r = cfg->embed_batch({"a"});
    EXPECT_EQ(r.error.message, c.message);
    EXPECT_EQ(r.error.message.find("X-Injected"), std::string::npos);
  }
  // A key passed directly has no variable name, so the message says "the API key".
  EXPECT_EQ(client("k\r\nX-Injected: yes").embed_batch({"a"}).error.message,
            "the API key holds a control character (a line break, say); it is not sent");
  // None of the refused clients reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// Errors found after a 200 are not retried: each call makes one request.
TEST_F(EmbedClient, ResponseErrorsOfASuccessStatus) {
  server.script({200, {}, test::embeddings_body({{1.0f}})});
  server.script({200, {}, "{\"data\": [1,"});
  auto count = client().embed_batch({"a", "b"});
  EXPECT_EQ(count.error.message, "expected 2 embeddings, got 1");
  auto invalid = client().embed_batch({"a"});
  ASSERT_FALSE(invalid.is_ok());
  EXPECT_NE(invalid.error.message.find("parse error"), std::string::npos) << invalid.error.message;
  EXPECT_EQ(server.requests().size(), 2u);
}

// The port belongs to a server that was just destroyed, so the connect fails. Failed connects get
// the same 1, 2, 4 backoff, and the message adds a transport detail that holds no key.
TEST(EmbedClientTransport, NoResponseIsRetriedWithBackoff) {
  ScopedEnv env;
  env.clear_embedding_vars();
  int port;
  {  // a port on which nobody listens
    MockEmbedServer gone;
    port = std::stoi(gone.endpoint().substr(gone.endpoint().rfind(':') + 1));
  }
  g_sleeps.clear();
  EmbedConfig c = make_embed_config("http://127.0.0.1:" + std::to_string(port), "m", "secret-key", {}, 4);
  c.sleep = record_sleep;
  auto r = c.embed_batch({"a"});
  ASSERT_FALSE(r.is_ok());
  const std::string prefix = "embedding request failed: ";
  EXPECT_EQ(r.error.message.substr(0, prefix.size()), prefix);
  EXPECT_GT(r.error.message.size(), prefix.size());
  EXPECT_EQ(r.error.message.find("secret-key"), std::string::npos);
  EXPECT_EQ(g_sleeps, (std::vector<uint64_t>{1, 2, 4}));
}

// The `az` fallback, with a fake `az` first on PATH.
class EmbedClientAz : public EmbedClient {
 protected:
  // Writes a shell script as az, makes it executable and puts its folder first on PATH, so the
  // client finds it before any real az.
  void install_az(const std::string& script) {
    test::write_file(bin / "az", "#!/bin/sh\n" + script);
    chmod((bin / "az").c_str(), 0755);
    env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
  test::TempDir dir;
  std::filesystem::path bin = dir / "bin";
};

// An empty token variable is ignored, so az is called. Its output is trimmed of blanks before it
// becomes the Bearer token.
TEST_F(EmbedClientAz, TokenFromAzWithItsArguments) {
  env.set("AZURE_AI_FOUNDRY_TOKEN", "");  // empty: not used
  install_az("printf '%s\\n' \"$@\" > \"" + (dir / "args").string() + "\"\necho '  tok-az  '\n");
  auto r = client(std::nullopt).embed_batch({"a"});
  ASSERT_TRUE(r.is_ok()) << r.error.message;
  EXPECT_EQ(server.requests().at(0).headers["authorization"], "Bearer tok-az");
  EXPECT_EQ(test::read_file(dir / "args"),
            "account\nget-access-token\n--resource\nhttps://cognitiveservices.azure.com\n--query\naccessToken\n-o\n"
            "tsv\n");
}

// A non-zero exit fails even if az printed a token, and blank output also fails. With no az on
// PATH the OS error is reported. No case sends a request.
TEST_F(EmbedClientAz, AzFailures) {
  const std::string failed =
      "no API key set and `az account get-access-token` failed (run `az login` or set AZURE_AI_FOUNDRY_API_KEY)";
  install_az("echo tok; echo oops >&2; exit 1\n");
  EXPECT_EQ(client(std::nullopt).embed_batch({"a"}).error.message, failed);
  install_az("echo '   '\n");
  EXPECT_EQ(client(std::nullopt).embed_batch({"a"}).error.message, failed);
  env.set("PATH", (dir / "empty").string());
  EXPECT_EQ(client(std::nullopt).embed_batch({"a"}).error.message,
            "no API key set and `az` not usable: No such file or directory (os error 2)");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace velmora
