// The client of a text-embedding web service: Azure OpenAI, Azure AI Foundry
// or any OpenAI-compatible endpoint. Configured from environment variables;
// turns a batch of short texts into one vector per text. The only network
// access of the program. Keys and tokens travel in request headers only: they
// are never part of an error text (a body that echoes them has them replaced
// by "[redacted]"), a key or token holding a control character is refused
// before anything is sent, and nothing here prints. Text of the service's
// answers reaches error messages with its control characters escaped.
//
// A response is all or nothing: an empty vector, vectors of different
// lengths or a value that is not finite in single precision fail the whole
// batch. A length other than the requested size is accepted, since several
// services answer in their own size.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora {

// The kind of endpoint. The names are part of the model identifier and so of
// the cache file: never rename them.
enum class Style { AzureOpenAi, Foundry, OpenAi };
std::string_view style_name(Style s);

// Host-name suffixes that identify the endpoint style, tested as plain
// substrings of the whole endpoint text, Azure OpenAI first.
inline constexpr std::string_view kAzureOpenAiHostSuffix = ".openai.azure.com";
inline constexpr std::array<std::string_view, 3> kFoundryHostSuffixes = {
    ".services.ai.azure.com",   // AI services resources
    ".inference.ai.azure.com",  // model inference endpoints
    ".models.ai.azure.com",     // serverless model endpoints
};
// The token audience of Azure AI services, asked of `az` for a bearer token.
inline constexpr std::string_view kCognitiveServicesResource = "https://cognitiveservices.azure.com";

inline constexpr std::string_view kDefaultModel = "text-embedding-3-small";
inline constexpr std::string_view kFoundryApiVersion = "2024-05-01-preview";
inline constexpr std::string_view kAzureOpenAiApiVersion = "2024-10-21";

// Waits between attempts; tests pass one that only records the seconds.
using SleepFn = void (*)(uint64_t seconds);
void sleep_seconds(uint64_t seconds);
// Seconds on a monotonic clock; tests pass one that the recorded waits move.
using ClockFn = double (*)();
double monotonic_seconds();

// A batch is tried at most this many times; no attempt starts later than the
// retry window after the first one, and no wait outlasts what is left of it
// (waiting longer than that could not be followed by another attempt).
inline constexpr int kEmbedAttempts = 4;
inline constexpr uint64_t kRetryWindowSeconds = 120;

using Vectors = std::vector<std::vector<float>>;

struct EmbedConfig {
  std::string endpoint;  // without trailing "/"
  std::string model;     // model name, or the deployment name for Azure OpenAI
  std::optional<std::string> api_key;
  std::string api_key_var;  // the variable the key came from, for messages
  std::optional<std::string> api_version;
  std::optional<uint32_t> dims;
  Style style = Style::OpenAi;
  SleepFn sleep = sleep_seconds;
  ClockFn now = monotonic_seconds;
  uint64_t retry_window = kRetryWindowSeconds;

  // None when no endpoint variable is set.
  static std::optional<EmbedConfig> from_env(uint32_t dims);

  // "{style}:{model}:{dims or 0}": keys the cache, so that vectors of
  // different models, styles or sizes never mix.
  std::string model_id() const;
  std::string url() const;
  // Compact JSON, keys sorted: dimensions, input, model.
  std::string request_body(const std::vector<std::string>& texts) const;

  // One request (with retries) for the texts: their vectors in text order, as
  // the service sent them, or the error message.
  Result<Vectors> embed_batch(const std::vector<std::string>& texts) const;
};

// Trailing "/" removed from the endpoint, style detected from its host name.
EmbedConfig make_embed_config(std::string endpoint, std::string model, std::optional<std::string> api_key,
                              std::optional<std::string> api_version, std::optional<uint32_t> dims);

// The value of the first variable that is set, valid UTF-8 and not empty.
std::optional<std::string> env_first(std::initializer_list<const char*> names);
struct EnvValue {
  const char* name;
  std::string value;
};
// The same, with the name of the variable that won.
std::optional<EnvValue> env_first_named(std::initializer_list<const char*> names);

// The seconds a "retry-after" value asks for: a plain unsigned decimal with
// an optional leading "+"; none for anything else (a date, say).
std::optional<uint64_t> parse_retry_after(std::string_view value);

// The vectors of a success response, sorted by their "index", or the error;
// every vector non-empty, finite, and as long as the others.
Result<Vectors> parse_embeddings_response(std::string_view body, size_t expected);

// The bearer token printed by `az account get-access-token`, or the error.
Result<std::string> az_access_token();

}  // namespace velmora
