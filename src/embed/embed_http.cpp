/*
 * Sends one JSON POST through libcurl and gathers the response into an HttpReply. http_post_json
 * builds a fresh easy handle for each call and adds the JSON content type and the caller's header
 * lines. It attaches two callbacks: on_body appends the response body to reply.body, and on_header
 * checks each header line for retry-after. After the transfer it either reads the status code or
 * records the error text and drops any partial data.
 */
#include "embed/embed_http.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <string_view>

namespace velmora {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kTotalTimeoutSeconds = 60;

// Returning the full chunk length tells libcurl the data was consumed; any other value would abort
// the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Keeps the value of the last "retry-after" header; a redirect or an interim
// response starts a new header block, so the status line resets it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<HttpReply*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) reply->retry_after.reset();
  constexpr std::string_view name = "retry-after:";
  if (line.size() >= name.size()) {
    bool same = true;
    // Only the line is lowered because the pattern is already lowercase; "Retry-After:  120\r\n"
    // matches and leaves "120" after trimming.
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
    if (same) reply->retry_after = std::string(trim_blanks(line.substr(name.size())));
  }
  return size * count;
}

}  // namespace

HttpReply http_post_json(const std::string& url, const std::vector<std::string>& headers,
                         const std::string& body) {
  static std::once_flag init;
  // call_once makes the global libcurl setup run once even when threads post concurrently.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.failure = "cannot start an HTTP client";
    return reply;
  }
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
  // No "Expect: 100-continue" round trip before larger bodies.
  list = curl_slist_append(list, "Expect:");
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  // Zeroed so an empty buffer means libcurl wrote no message, and the generic curl_easy_strerror
  // text is used instead.
  char detail[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
  // Keeps libcurl from using signals for time-outs, which matters when calls run on several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);

  CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    reply.answered = true;
    // Any HTTP status, 4xx and 5xx included, counts as answered; callers must check status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.failure = detail[0] ? std::string(detail) : std::string(curl_easy_strerror(rc));
    // A failed transfer may have delivered part of a body or headers; both are dropped so only the
    // failure text remains.
    reply.body.clear();
    reply.retry_after.reset();
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace velmora
