// A small OpenAI-compatible embeddings server on 127.0.0.1 for the tests: one
// thread, plain sockets, one request per connection. Scripted responses are
// served first, in order; after them every request gets a well-formed answer
// with one vector per input text. Every request is recorded.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::test {

// One HTTP request as the server read it; the server appends each one to requests_ in arrival
// order and also hands it to the OnRequest hook.
struct MockRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  // Parses the body as JSON and returns its "input" array as strings, so the JSON library throws
  // if the body is not JSON, has no "input" key, or holds non-string inputs.
  std::vector<std::string> inputs() const { return nlohmann::json::parse(body).at("input").get<std::vector<std::string>>(); }
};

// The status line, extra headers and body to send back; the Content-Type, Connection and
// Content-Length lines are always appended after these headers by render.
struct MockResponse {
  int status = 200;
  // Each entry is written as given and followed by CRLF, so an entry must not end with its own
  // line break.
  std::vector<std::string> headers;  // complete lines, "retry-after: 2"
  std::string body;
};

// The body of a success response: `vectors` listed with their index, in
// reverse order when asked.
inline std::string embeddings_body(const std::vector<std::vector<float>>& vectors, bool reversed = false) {
  nlohmann::json data = nlohmann::json::array();
  for (size_t k = 0; k < vectors.size(); ++k) {
    // With three vectors, k = 0, 1, 2 gives i = 2, 1, 0, so the array starts with index 2 but each
    // entry keeps its true index; a client must sort by "index" to get input order back.
    size_t i = reversed ? vectors.size() - 1 - k : k;
    data.push_back({{"object", "embedding"}, {"index", i}, {"embedding", vectors[i]}});
  }
  return nlohmann::json{{"object", "list"}, {"data", data}}.dump();
}

class MockEmbedServer {
 public:
  // The vector for one input text of the default answer; the default gives
  // each new text its own axis (so unrelated texts have cosine 0).
  using VectorFor = std::function<std::vector<float>(const std::string& text, size_t dims)>;
  // Runs on the server thread before each answer (to look at files, say).
  using OnRequest = std::function<void(const MockRequest&)>;

  // Binding port 0 lets the kernel pick a free loopback port, and getsockname then reads that port
  // back; any failing step throws before the thread exists.
  MockEmbedServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 16) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("mock server: cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // The thread starts only after listen_fd_ and port_ are set, because serve reads listen_fd_ at
    // once.
    thread_ = std::thread([this] { serve(); });
  }
  // serve sees stop_ within one 50 ms poll timeout, or after the connection it is handling ends,
  // so the join can wait that long; the listening socket is closed only after the join, so the
  // thread never polls a closed descriptor.
  ~MockEmbedServer() {
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }
  MockEmbedServer(const MockEmbedServer&) = delete;
  MockEmbedServer& operator=(const MockEmbedServer&) = delete;

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Queued responses are used first-in first-out, one per request, before any default answer; a
  // test may call this while the server is running.
  void script(MockResponse r) {
    std::lock_guard<std::mutex> lock(mu_);
    script_.push_back(std::move(r));
  }
  // Replaces the axis scheme for every later default answer; the lock is needed because answer
  // calls the function while holding the same mutex.
  void set_vector_for(VectorFor f) {
    std::lock_guard<std::mutex> lock(mu_);
    vector_for_ = std::move(f);
  }
  void set_on_request(OnRequest f) {
    std::lock_guard<std::mutex> lock(mu_);
    on_request_ = std::move(f);
  }
  // An atomic store, so no lock is taken; it changes default answers built afterwards, while
  // scripted bodies are sent exactly as written.
  void set_reversed(bool r) { reversed_ = r; }

  // Returns a copy taken under the lock, so a test can read it while the server thread keeps
  // appending.
  std::vector<MockRequest> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  // Handles one connection at a time from accept to close; the 50 ms poll timeout keeps the loop
  // checking stop_ even when no client connects.
  void serve() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A 5 s receive timeout means a client that stalls halfway through a request cannot block
      // this loop, and with it the destructor's join, forever.
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      MockRequest req;
      // If the request cannot be read in full (the peer closed early or recv timed out), the
      // connection is closed with no reply.
      if (read_request(fd, req)) send_all(fd, render(answer(req)));
      close(fd);
    }
  }

  // Reads until the blank line that ends the headers, parses the request line and the headers,
  // then reads more until the body reaches Content-Length; returns false if recv reports close or
  // error first.
  static bool read_request(int fd, MockRequest& req) {
    std::string data;
    char buf[8192];
    size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
    }
    std::string head = data.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "POST /v1/embeddings HTTP/1.1", sp1 is the first space and sp2 the last, so target
    // becomes "/v1/embeddings".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // If the head has no CRLF, it holds only the request line and the header loop is skipped.
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string::npos) end = head.size();
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only spaces after the colon are skipped and trailing ones are kept; if a name repeats,
        // the last value wins.
        size_t v = line.find_first_not_of(' ', colon + 1);
        req.headers[name] = v == std::string::npos ? "" : line.substr(v);
      }
      pos = end + 2;
    }
    // A missing Content-Length means an expected body of zero bytes; a non-numeric value makes
    // stoul throw.
    size_t want = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
    // Bytes that arrived with the head already count toward the body, and any bytes past the
    // expected length stay in it.
    req.body = data.substr(head_end + 4);
    while (req.body.size() < want) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      req.body.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // The request is recorded, and the hook and the next scripted response are taken under the lock;
  // the lock is released before the hook runs, so the hook can call requests() or script() without
  // deadlocking.
  MockResponse answer(const MockRequest& req) {
    std::unique_lock<std::mutex> lock(mu_);
    requests_.push_back(req);
    OnRequest on_request = on_request_;
    std::optional<MockResponse> scripted;
    if (!script_.empty()) {
      scripted = std::move(script_.front());
      script_.pop_front();
    }
    lock.unlock();
    if (on_request) on_request(req);
    // A scripted response wins over the default answer, but the hook has run in both cases.
    if (scripted) return *scripted;

    auto doc = nlohmann::json::parse(req.body);
    // Without a "dimensions" field, each vector has 8 components; one vector is built per input,
    // in input order.
    size_t dims = doc.contains("dimensions") ? doc["dimensions"].get<size_t>() : 8;
    std::vector<std::vector<float>> vectors;
    // The lock is taken again because vector_for reads vector_for_ and may add to axis_.
    lock.lock();
    for (const auto& text : doc.at("input")) vectors.push_back(vector_for(text.get<std::string>(), dims));
    lock.unlock();
    return MockResponse{200, {}, embeddings_body(vectors, reversed_)};
  }

  // Without a custom function, each distinct text gets the next axis number in first-seen order,
  // kept across requests; with 8 dims, the ninth distinct text gets axis 8 % 8 = 0 and shares the
  // first text's direction, and 0 dims gives an empty vector.
  std::vector<float> vector_for(const std::string& text, size_t dims) {
    if (vector_for_) return vector_for_(text, dims);
    auto it = axis_.emplace(text, axis_.size()).first;
    std::vector<float> v(dims, 0.0f);
    if (dims > 0) v[it->second % dims] = 2.0f;  // not unit length: the client normalises
    return v;
  }

  // The reason phrase is always "Status" whatever the code; "Connection: close" matches the
  // one-request-per-connection loop in serve.
  static std::string render(const MockResponse& r) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " Status\r\n";
    for (const auto& h : r.headers) out += h + "\r\n";
    out += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " + std::to_string(r.body.size()) +
           "\r\n\r\n" + r.body;
    return out;
  }

  // Loops because send may write only part of the buffer; MSG_NOSIGNAL makes a peer that hung up
  // return an error instead of raising SIGPIPE, and the reply is then dropped silently.
  static void send_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reversed_{false};
  std::thread thread_;
  mutable std::mutex mu_;
  // Scripted responses waiting to be served, front first.
  std::deque<MockResponse> script_;
  std::vector<MockRequest> requests_;
  // Maps each text to the axis number it was first given; it only grows for the server's lifetime,
  // so a text repeated in a later request gets the same vector.
  std::map<std::string, size_t> axis_;
  VectorFor vector_for_;
  OnRequest on_request_;
};

// Sets or unsets environment variables for one test and restores them after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  // Restores in reverse call order, so for a name saved twice the earliest saved value is applied
  // last; if X was unset and set("X","a") then set("X","b") ran, X is set to "a" and then unset.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // The old value is recorded before the change so that the destructor can put it back.
  void set(const std::string& name, const std::string& value) {
    save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    unsetenv(name.c_str());
  }
  // Clears every variable the embedding client reads, so that the machine's
  // own settings cannot leak into a test.
  void clear_embedding_vars() {
    // Both lower- and upper-case proxy spellings are listed, so neither form survives into the
    // test.
    for (const char* v : {"AZURE_AI_FOUNDRY_ENDPOINT", "AZURE_OPENAI_ENDPOINT", "VELMORA_EMBED_ENDPOINT",
                          "AZURE_AI_FOUNDRY_EMBEDDING_DEPLOYMENT", "AZURE_OPENAI_EMBEDDING_DEPLOYMENT",
                          "VELMORA_EMBED_MODEL", "AZURE_AI_FOUNDRY_API_KEY", "AZURE_OPENAI_API_KEY",
                          "VELMORA_EMBED_API_KEY", "AZURE_AI_FOUNDRY_API_VERSION", "AZURE_OPENAI_API_VERSION",
                          "AZURE_AI_FOUNDRY_TOKEN", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                          "all_proxy", "ALL_PROXY"})
      unset(v);
  }

 private:
  // The getenv result is copied at once, because a later setenv or unsetenv may invalidate the
  // pointer it returns.
  void save(const std::string& name) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  // One entry per set or unset call, in call order; nullopt means the variable was not set before.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace velmora::test
