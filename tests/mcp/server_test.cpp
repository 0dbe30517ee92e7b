// The protocol server in process: lines in, lines out. Version negotiation,
// roots asked of the client (with requests arriving meanwhile kept for
// later), errors as JSON-RPC errors or tool results, and a server that keeps
// serving after each of them.
#include "mcp/server.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support.h"

namespace velmora::mcp {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A revision the server knows is echoed back. Anything else, including an empty or unknown later
// one, gets the newest supported revision.
TEST(McpServer, VersionNegotiation) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
      {"2024-11-05", "2024-11-05"}, {"2099-01-01", "2025-11-25"}, {"", "2025-11-25"},
  };
  for (const auto& [asked, answered] : cases) EXPECT_EQ(negotiate_version(asked), answered) << asked;
}

// path_of_file_uri accepts only file URIs with an empty or localhost host. It percent-decodes the
// path and drops the query and fragment. It rejects truncated or non-hex escapes and an encoded
// NUL.
TEST(McpServer, FileUris) {
  const std::vector<std::pair<std::string, std::optional<fs::path>>> cases = {
      {"file:///home/me/repo", fs::path("/home/me/repo")},
      {"file:///home/me/my%20repo", fs::path("/home/me/my repo")},
      {"file://localhost/srv/x", fs::path("/srv/x")},
      {"file:///a/b?query#frag", fs::path("/a/b")},
      {"https://example.org/x", std::nullopt},
      {"file://otherhost/x", std::nullopt},
      {"file:///bad%2", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///nul%00x", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(path_of_file_uri(uri), path) << uri;
}

// One tool that reports the roots it was given and whether structured
// output is on; it fails when asked to, and throws when asked to.
std::vector<Tool> probe_tools(std::vector<std::string>* seen) {
  // The handler returns a failing result when fail is set and throws when throw is set. Otherwise
  // it records the roots joined with ";" and returns them as text and as structured content.
  Tool t{"probe", "reports its roots", json{{"type", "object"}},
         [seen](const json& a, const CallContext& c) -> ToolResult {
           if (a.value("fail", false)) return ToolResult::fail("asked to fail");
           if (a.value("throw", false)) throw std::runtime_error("boom");
           std::string roots;
           for (const fs::path& r : c.roots) roots += r.string() + ";";
           seen->push_back(roots);
           return {roots, json{{"roots", roots}}, false};
         }};
  return {t};
}

// All the lines become one newline-terminated input, and serve runs until that input ends. Each
// output line is then parsed as one JSON message, so replies keep their order.
std::vector<json> serve_lines(const std::vector<std::string>& lines, const std::vector<Tool>& tools,
                              const fs::path& fallback) {
  std::string input;
  for (const std::string& l : lines) input += l + "\n";
  std::istringstream in(input);
  std::ostringstream out, log;
  // The log stream is not inspected.
  serve(in, out, log, ServerInfo{"velmora", "0.1.0", "hello"}, tools, fallback);
  std::vector<json> replies;
  std::istringstream got(out.str());
  for (std::string line; std::getline(got, line);) replies.push_back(json::parse(line));
  return replies;
}

// The roots flag decides whether the client declares the roots capability. That decides whether
// the server asks the client for roots or uses the fallback folder.
std::string init(const std::string& version, bool roots) {
  return json{{"jsonrpc", "2.0"},
              {"id", 0},
              {"method", "initialize"},
              {"params",
               {{"protocolVersion", version},
                {"capabilities", roots ? json{{"roots", json::object()}} : json::object()},
                {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
      .dump();
}

std::string call(int id, const json& arguments) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
              {"params", {{"name", "probe"}, {"arguments", arguments}}}}
      .dump();
}

std::string roots_reply(int id, const std::vector<fs::path>& roots) {
  json list = json::array();
  for (const fs::path& r : roots) list.push_back({{"uri", "file://" + r.string()}});
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"roots", list}}}}.dump();
}

// The first call makes the server ask for roots with its own id 1 and hold the call. The ping with
// id 2 that arrives meanwhile is answered only after the held call. A list_changed notification
// forgets the roots, so call 4 brings a second roots/list with id 2. The server's request ids are
// counted apart from the client's ids.
TEST(McpServer, AsksTheClientForRootsAndKeepsWhatArrivesMeanwhile) {
  TempDir a, b;
  std::vector<std::string> seen;
  const std::string ra = fs::canonical(a.path).string() + ";";
  const std::string rb = fs::canonical(b.path).string() + ";";
  std::vector<json> r = serve_lines(
      {
          init("2025-06-18", true),
          R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
          call(1, json::object()),
          R"({"jsonrpc":"2.0","id":2,"method":"ping"})",  // arrives before the roots
          roots_reply(1, {a.path, "/no/such/folder"}),
          call(3, json::object()),  // roots known: not asked again
          R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})",
          call(4, json::object()),
          roots_reply(2, {b.path}),
      },
      probe_tools(&seen), "/");
  // The seven replies are: the init reply, roots request 1, call 1, ping, call 3, roots request 2
  // and call 4. Notifications get no reply.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0]["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(r[0]["result"]["serverInfo"]["name"], "velmora");
  EXPECT_EQ(r[0]["result"]["instructions"], "hello");
  EXPECT_EQ(r[1], json::parse(R"({"jsonrpc":"2.0","id":1,"method":"roots/list"})"));
  EXPECT_EQ(r[2]["id"], 1);
  EXPECT_EQ(r[2]["result"]["content"][0]["text"], ra) << "a folder that does not exist is no root";
  EXPECT_EQ(r[2]["result"]["structuredContent"]["roots"], ra);
  EXPECT_EQ(r[3], json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));
  EXPECT_EQ(r[4]["id"], 3);
  EXPECT_EQ(r[4]["result"]["content"][0]["text"], ra);
  EXPECT_EQ(r[5], json::parse(R"({"jsonrpc":"2.0","id":2,"method":"roots/list"})"));
  EXPECT_EQ(r[6]["result"]["content"][0]["text"], rb);
  // The tool ran once per call: calls 1 and 3 saw the first roots, and call 4 saw the new ones.
  EXPECT_EQ(seen, (std::vector<std::string>{ra, ra, rb}));
}

// Without the capability the server never asks for roots and uses the canonical fallback folder as
// the only root.
TEST(McpServer, WithoutTheRootsCapabilityTheFallbackFolderIsTheRoot) {
  TempDir a;
  std::vector<std::string> seen;
  std::vector<json> r = serve_lines({init("2025-03-26", false), call(1, json::object())}, probe_tools(&seen), a.path);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["result"]["protocolVersion"], "2025-03-26");
  EXPECT_EQ(r[1]["result"]["content"][0]["text"], fs::canonical(a.path).string() + ";");
  EXPECT_FALSE(r[1]["result"].contains("structuredContent")) << "that revision has no structured output";
}

// Protocol faults come back as JSON-RPC errors with the standard codes: parse error, invalid
// request, unknown method and unknown tool. Bad arguments, tool failures and thrown exceptions
// become tool results with isError set. Cancellations and unsolicited replies get no answer at
// all. A final tools/list shows the server still serves.
TEST(McpServer, FaultsAreAnsweredAndServingGoesOn) {
  TempDir a;
  std::vector<std::string> seen;
  struct Case {
    std::string line;
    json expected;  // the whole reply, or null for "no reply"
  };
  auto tool_error = [](int id, const std::string& text) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"result", {{"content", json::array({{{"type", "text"}, {"text", text}}})}, {"isError", true}}}};
  };
  auto rpc_error = [](json id, int code, const std::string& message) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
  };
  const std::vector<Case> cases = {
      {"not json", rpc_error(nullptr, -32700, "Parse error")},
      {"[1, 2]", rpc_error(nullptr, -32600, "batches are not supported")},
      {R"({"id": 5, "method": "ping"})", rpc_error(5, -32600, "Invalid Request")},
      {R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})",
       rpc_error(nullptr, -32600, "Invalid Request: id must be a string or an integer")},
      {R"({"jsonrpc":"2.0","id":"s","method":"resources/list"})",
       rpc_error("s", -32601, "Method not found: resources/list")},
      {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"nope"}})",
       rpc_error(6, -32602, "Unknown tool: nope")},
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"probe","arguments":[1]}})",
       tool_error(7, "arguments must be an object")},
      {call(8, {{"fail", true}}), tool_error(8, "asked to fail")},
      {call(9, {{"throw", true}}), tool_error(9, "internal error: boom")},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", nullptr},
      {R"({"jsonrpc":"2.0","id":99,"result":{}})", nullptr},  // a reply nobody asked for
  };
  // The init reply takes index 0, so matching starts at 1 and skips the cases that expect no
  // reply.
  std::vector<std::string> lines = {init("2025-11-25", false)};
  for (const Case& c : cases) lines.push_back(c.line);
  lines.push_back(R"({"jsonrpc":"2.0","id":10,"method":"tools/list"})");
  std::vector<json> r = serve_lines(lines, probe_tools(&seen), a.path);
  size_t k = 1;
  for (const Case& c : cases) {
    if (c.expected.is_null()) continue;
    ASSERT_LT(k, r.size());
    EXPECT_EQ(r[k++], c.expected) << c.line;
  }
  // Exactly one reply must remain, the answer to tools/list.
  ASSERT_EQ(r.size(), k + 1);
  EXPECT_EQ(r[k]["result"]["tools"][0]["name"], "probe");
  EXPECT_EQ(r[k]["result"]["tools"][0]["inputSchema"]["type"], "object");
}

}  // namespace
}  // namespace velmora::mcp
