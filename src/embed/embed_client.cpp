/*
 * Turns an EmbedConfig into embedding requests and their checked results. Configuration comes from
 * the environment or make_embed_config, which trims the endpoint and picks the Style that later
 * shapes the URL, the request body and the cache's model identifier. For each batch, embed_batch
 * reads a credential afresh, send_with_retries posts the body with backoff, and
 * parse_embeddings_response validates the answer as a whole. The credential's secret goes with the
 * request so that every error text can have it replaced before it leaves.
 */
#include "embed/embed_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "embed/embed_http.h"
#include "base/text.h"

namespace velmora {
namespace {

// Upper bound on any single wait, even when the service's retry-after asks for more.
constexpr uint64_t kMaxWaitSeconds = 20;
constexpr size_t kBodyExcerptChars = 300;
// Also the step past each replacement, so text already redacted is not searched again.
constexpr std::string_view kRedacted = "[redacted]";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

Style detect_style(std::string_view endpoint) {
  if (contains(endpoint, kAzureOpenAiHostSuffix)) return Style::AzureOpenAi;
  // Runs only when the Azure OpenAI suffix is absent, so an endpoint matching both counts as
  // AzureOpenAi.
  for (auto suffix : kFoundryHostSuffixes)
    if (contains(endpoint, suffix)) return Style::Foundry;
  return Style::OpenAi;
}

struct Credential {
  std::string header;  // the complete header line
  std::string secret;  // the key or token, to be kept out of every message
};

// A key or token with CR or LF would add header lines of its own choosing
// to the request: refuse it, naming where it came from but not the value.
Result<Credential> checked(std::string header_name, std::string secret, std::string_view source) {
  if (has_control_byte(secret))
    return Result<Credential>::fail(
        {std::string(source) + " holds a control character (a line break, say); it is not sent", {}});
  return Result<Credential>::ok({std::move(header_name) + secret, std::move(secret)});
}

// The credential for one batch: the key, the token from the environment, or
// a token from `az`, read afresh each time.
Result<Credential> credential(const EmbedConfig& c) {
  // A configured key wins over any token; api_key_var is empty when the config was built directly
  // instead of by from_env, hence the generic label.
  if (c.api_key) return checked("api-key: ", *c.api_key, c.api_key_var.empty() ? "the API key" : c.api_key_var);
  if (auto token = env_first_named({"AZURE_AI_FOUNDRY_TOKEN"}))
    return checked("Authorization: Bearer ", std::move(token->value), token->name);
  Result<std::string> token = az_access_token();
  if (!token.is_ok()) return Result<Credential>::fail(token.error);
  return checked("Authorization: Bearer ", std::move(*token.value), "the token of `az account get-access-token`");
}

// Every occurrence of the secret replaced.
std::string redact(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  // Example: secret "abc" in "xabcabc" is replaced at 1, giving "x[redacted]abc", and the next
  // search starts at 11 and replaces the second one.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size()))
    text.replace(at, secret.size(), kRedacted);
  return text;
}

Result<Vectors> failure(std::string message) { return Result<Vectors>::fail({std::move(message), {}}); }

}  // namespace

std::string_view style_name(Style s) {
  switch (s) {
    case Style::AzureOpenAi: return "AzureOpenAi";
    case Style::Foundry: return "Foundry";
    case Style::OpenAi: return "OpenAi";
  }
  // Reached only for a value outside the three enumerators.
  return "OpenAi";
}

void sleep_seconds(uint64_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<EnvValue> env_first_named(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    // An unset, empty or non-UTF-8 variable is skipped in favour of the next name in the list.
    if (v && *v && is_valid_utf8(v)) return EnvValue{name, std::string(v)};
  }
  return std::nullopt;
}

std::optional<std::string> env_first(std::initializer_list<const char*> names) {
  auto found = env_first_named(names);
  if (!found) return std::nullopt;
  return std::move(found->value);
}

EmbedConfig make_embed_config(std::string endpoint, std::string model, std::optional<std::string> api_key,
                              std::optional<std::string> api_version, std::optional<uint32_t> dims) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  EmbedConfig c;
  // Must run before the endpoint is moved into the config on the next line.
  c.style = detect_style(endpoint);
  c.endpoint = std::move(endpoint);
  c.model = std::move(model);
  c.api_key = std::move(api_key);
  c.api_version = std::move(api_version);
  c.dims = dims;
  return c;
}

std::optional<EmbedConfig> EmbedConfig::from_env(uint32_t dims) {
  auto endpoint = env_first({"AZURE_AI_FOUNDRY_ENDPOINT", "AZURE_OPENAI_ENDPOINT", "VELMORA_EMBED_ENDPOINT"});
  if (!endpoint) return std::nullopt;
  auto model = env_first({"AZURE_AI_FOUNDRY_EMBEDDING_DEPLOYMENT", "AZURE_OPENAI_EMBEDDING_DEPLOYMENT",
                          "VELMORA_EMBED_MODEL"});
  auto key = env_first_named({"AZURE_AI_FOUNDRY_API_KEY", "AZURE_OPENAI_API_KEY", "VELMORA_EMBED_API_KEY"});
  EmbedConfig c = make_embed_config(std::move(*endpoint), model ? std::move(*model) : std::string(kDefaultModel),
                                    key ? std::optional<std::string>(std::move(key->value)) : std::nullopt,
                                    env_first({"AZURE_AI_FOUNDRY_API_VERSION", "AZURE_OPENAI_API_VERSION"}), dims);
  // Set only when a key variable was found, so messages can name it.
  if (key) c.api_key_var = key->name;
  return c;
}

std::string EmbedConfig::model_id() const {
  // Example: Foundry style, model "text-embedding-3-small", no dims gives
  // "Foundry:text-embedding-3-small:0".
  return std::string(style_name(style)) + ":" + model + ":" + std::to_string(dims.value_or(0));
}

std::string EmbedConfig::url() const {
  switch (style) {
    case Style::OpenAi: return endpoint + "/embeddings";
    case Style::Foundry:
      // With no api_version set, kFoundryApiVersion is appended to the query.
      return endpoint + "/models/embeddings?api-version=" + api_version.value_or(std::string(kFoundryApiVersion));
    case Style::AzureOpenAi:
      return endpoint + "/openai/deployments/" + model +
             "/embeddings?api-version=" + api_version.value_or(std::string(kAzureOpenAiApiVersion));
  }
  return endpoint;
}

std::string EmbedConfig::request_body(const std::vector<std::string>& texts) const {
  // nlohmann::json objects keep their keys in sorted order, which gives the fixed order
  // dimensions, input, model.
  nlohmann::json body = nlohmann::json::object();  // keys come out sorted
  if (dims) body["dimensions"] = *dims;
  body["input"] = texts;
  // Azure OpenAI names the deployment in the URL path, so the body carries no model.
  if (style != Style::AzureOpenAi) body["model"] = model;
  // The replace handler substitutes invalid UTF-8 in the texts instead of throwing.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<uint64_t> parse_retry_after(std::string_view value) {
  // "+30" gives 30; a lone "+" then fails the empty check.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Rejects trailing text such as "30s" and any sign other than the one leading "+".
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

Result<Vectors> parse_embeddings_response(std::string_view body, size_t expected) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return failure(e.what());
  }
  auto data = doc.is_object() ? doc.find("data") : doc.end();
  if (!doc.is_object() || data == doc.end() || !data->is_array()) return failure("response has no `data` array");

  std::vector<std::pair<uint64_t, std::vector<float>>> items;
  items.reserve(data->size());
  for (const auto& item : *data) {
    uint64_t position = 0;
    std::vector<float> vec;
    if (item.is_object()) {
      auto index = item.find("index");
      // A missing or non-unsigned index counts as 0; the stable sort then keeps such items in
      // arrival order.
      if (index != item.end() && index->is_number_unsigned()) position = index->get<uint64_t>();
      auto emb = item.find("embedding");
      if (emb != item.end() && emb->is_array()) {
        vec.reserve(emb->size());
        // A non-number element becomes 0.0f rather than failing; non-finite results are caught in
        // the loop below.
        for (const auto& x : *emb) vec.push_back(x.is_number() ? static_cast<float>(x.get<double>()) : 0.0f);
      }
    }
    items.emplace_back(position, std::move(vec));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Counted after parsing, so an item that is not an object still counts and then fails as empty.
  if (items.size() != expected)
    return failure("expected " + std::to_string(expected) + " embeddings, got " + std::to_string(items.size()));
  Vectors out;
  out.reserve(items.size());
  for (auto& item : items) {
    const std::vector<float>& v = item.second;
    const std::string which = "embedding " + std::to_string(out.size()) + " of the response";
    if (v.empty()) return failure(which + " is empty");
    // The first vector's length becomes the one every later vector must match.
    if (!out.empty() && v.size() != out.front().size())
      return failure(which + " has " + std::to_string(v.size()) + " values, embedding 0 has " +
                     std::to_string(out.front().size()));
    for (float x : v)
      if (!std::isfinite(x)) return failure(which + " holds a value that is not a finite number");
    out.push_back(std::move(item.second));
  }
  return Result<Vectors>::ok(std::move(out));
}

namespace {

// The request with its retries. Each failed attempt but the last is followed
// by a wait: the backoff or the service's "retry-after", never more than 20
// seconds nor past the retry window; once the window has closed nothing more
// is tried.
Result<Vectors> send_with_retries(const EmbedConfig& c, const Credential& credential,
                                  const std::vector<std::string>& texts) {
  const std::string target = c.url();
  const std::string body = c.request_body(texts);
  // The retry window is measured from before the first attempt.
  const double start = c.now();
  std::string last_failure;
  for (int attempt = 0; attempt < kEmbedAttempts; ++attempt) {
    HttpReply reply = http_post_json(target, {credential.header}, body);
    // Backoff doubles per attempt: 1, 2, then 4 seconds before the second, third and fourth
    // attempts.
    uint64_t wait = uint64_t{1} << attempt;
    if (!reply.answered) {
      last_failure = reply.failure;
    } else if (reply.status == 429 || reply.status >= 500) {
      last_failure = "HTTP " + std::to_string(reply.status);
      if (reply.retry_after)
        if (auto asked = parse_retry_after(*reply.retry_after)) wait = *asked;
    } else if (reply.status < 200 || reply.status >= 300) {
      // Cut after redacting, so that no part of a secret survives the cut.
      std::string text = redact(lossy_utf8(reply.body), credential.secret);
      return failure("HTTP " + std::to_string(reply.status) + ": " +
                     std::string(utf8_prefix(text, kBodyExcerptChars)));
    } else {
      // A 2xx reply is final: a malformed body fails without a retry.
      return parse_embeddings_response(reply.body, texts.size());
    }
    // No wait after the last attempt, since nothing would follow it.
    if (attempt + 1 == kEmbedAttempts) break;
    const double left = static_cast<double>(c.retry_window) - (c.now() - start);
    if (left <= 0) break;
    // Example: window 120 s, 115 s elapsed, retry-after 30: left is 5, so the wait is min(30, 20,
    // 5) = 5 seconds.
    c.sleep(std::min({wait, kMaxWaitSeconds, static_cast<uint64_t>(std::floor(left))}));
  }
  return failure("embedding request failed: " + last_failure);
}

}  // namespace

Result<Vectors> EmbedConfig::embed_batch(const std::vector<std::string>& texts) const {
  // Fetched per batch, so a token from `az` is renewed for every request.
  Result<Credential> cred = credential(*this);
  if (!cred.is_ok()) return failure(cred.error.message);
  Result<Vectors> r = send_with_retries(*this, *cred.value, texts);
  // Redaction runs on the raw text before escaping, so the secret is matched in the form it was
  // sent.
  if (!r.is_ok()) r.error.message = escape_controls(redact(std::move(r.error.message), cred.value->secret));
  return r;
}

}  // namespace velmora
