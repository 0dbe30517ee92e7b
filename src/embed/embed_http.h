// One HTTPS POST of a JSON body through libcurl, for the embedding client.
// Certificate verification stays on; connect and overall time-outs bound a
// hung service. Proxies follow libcurl's usual environment variables.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct HttpReply {
  bool answered = false;    // false: no response (connection, TLS, time-out)
  std::string failure;      // the transport error text when not answered
  long status = 0;
  std::optional<std::string> retry_after;  // the "retry-after" header value, trimmed
  std::string body;
};

// `headers` are complete header lines ("api-key: ..."); a JSON content type
// is always sent.
HttpReply http_post_json(const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body);

}  // namespace velmora
