#include "embed/embed_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "embed/embed_http.h"
#include "base/text.h"

namespace velmora {
namespace {

constexpr int kAttempts = 4;
constexpr uint64_t kMaxWaitSeconds = 20;
constexpr size_t kBodyExcerptChars = 300;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

Style detect_style(std::string_view endpoint) {
  if (contains(endpoint, kAzureOpenAiHostSuffix)) return Style::AzureOpenAi;
  for (auto suffix : kFoundryHostSuffixes)
    if (contains(endpoint, suffix)) return Style::Foundry;
  return Style::OpenAi;
}

// The credential header for one batch: the key, the token from the
// environment, or a token from `az`, read afresh each time.
Result<std::string> credential_header(const EmbedConfig& c) {
  if (c.api_key) return Result<std::string>::ok("api-key: " + *c.api_key);
  if (auto token = env_first({"AZURE_AI_FOUNDRY_TOKEN"})) return Result<std::string>::ok("Authorization: Bearer " + *token);
  Result<std::string> token = az_access_token();
  if (!token.is_ok()) return token;
  return Result<std::string>::ok("Authorization: Bearer " + *token.value);
}

Result<Vectors> failure(std::string message) { return Result<Vectors>::fail({std::move(message), {}}); }

}  // namespace

std::string_view style_name(Style s) {
  switch (s) {
    case Style::AzureOpenAi: return "AzureOpenAi";
    case Style::Foundry: return "Foundry";
    case Style::OpenAi: return "OpenAi";
  }
  return "OpenAi";
}

void sleep_seconds(uint64_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

std::optional<std::string> env_first(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (v && *v && is_valid_utf8(v)) return std::string(v);
  }
  return std::nullopt;
}

EmbedConfig make_embed_config(std::string endpoint, std::string model, std::optional<std::string> api_key,
                              std::optional<std::string> api_version, std::optional<uint32_t> dims) {
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  EmbedConfig c;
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
  return make_embed_config(std::move(*endpoint), model ? std::move(*model) : std::string(kDefaultModel),
                           env_first({"AZURE_AI_FOUNDRY_API_KEY", "AZURE_OPENAI_API_KEY", "VELMORA_EMBED_API_KEY"}),
                           env_first({"AZURE_AI_FOUNDRY_API_VERSION", "AZURE_OPENAI_API_VERSION"}), dims);
}

std::string EmbedConfig::model_id() const {
  return std::string(style_name(style)) + ":" + model + ":" + std::to_string(dims.value_or(0));
}

std::string EmbedConfig::url() const {
  switch (style) {
    case Style::OpenAi: return endpoint + "/embeddings";
    case Style::Foundry:
      return endpoint + "/models/embeddings?api-version=" + api_version.value_or(std::string(kFoundryApiVersion));
    case Style::AzureOpenAi:
      return endpoint + "/openai/deployments/" + model +
             "/embeddings?api-version=" + api_version.value_or(std::string(kAzureOpenAiApiVersion));
  }
  return endpoint;
}

std::string EmbedConfig::request_body(const std::vector<std::string>& texts) const {
  nlohmann::json body = nlohmann::json::object();  // keys come out sorted
  if (dims) body["dimensions"] = *dims;
  body["input"] = texts;
  if (style != Style::AzureOpenAi) body["model"] = model;
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<uint64_t> parse_retry_after(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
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
      if (index != item.end() && index->is_number_unsigned()) position = index->get<uint64_t>();
      auto emb = item.find("embedding");
      if (emb != item.end() && emb->is_array()) {
        vec.reserve(emb->size());
        for (const auto& x : *emb) vec.push_back(x.is_number() ? static_cast<float>(x.get<double>()) : 0.0f);
      }
    }
    items.emplace_back(position, std::move(vec));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (items.size() != expected)
    return failure("expected " + std::to_string(expected) + " embeddings, got " + std::to_string(items.size()));
  Vectors out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(std::move(item.second));
  return Result<Vectors>::ok(std::move(out));
}

Result<Vectors> EmbedConfig::embed_batch(const std::vector<std::string>& texts) const {
  Result<std::string> credential = credential_header(*this);
  if (!credential.is_ok()) return failure(credential.error.message);
  const std::string target = url();
  const std::string body = request_body(texts);

  std::string last_failure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const uint64_t backoff = uint64_t{1} << attempt;
    HttpReply reply = http_post_json(target, {*credential.value}, body);
    uint64_t wait = backoff;
    if (!reply.answered) {
      last_failure = reply.failure;
    } else if (reply.status == 429 || reply.status >= 500) {
      last_failure = "HTTP " + std::to_string(reply.status);
      if (reply.retry_after)
        if (auto asked = parse_retry_after(*reply.retry_after)) wait = *asked;
    } else if (reply.status < 200 || reply.status >= 300) {
      std::string text = lossy_utf8(reply.body);
      return failure("HTTP " + std::to_string(reply.status) + ": " +
                     std::string(utf8_prefix(text, kBodyExcerptChars)));
    } else {
      return parse_embeddings_response(reply.body, texts.size());
    }
    sleep(std::min(wait, kMaxWaitSeconds));
  }
  return failure("embedding request failed: " + last_failure);
}

}  // namespace velmora
