/*
 * Runs an MCP server over line-delimited JSON-RPC on a pair of streams. serve reads one message
 * per line, rejects batches and malformed envelopes, ignores stray responses, and dispatches
 * requests to handle_request and notifications to handle_notification; every reply goes out
 * through send as one line. A Session carries the negotiated version, whether the client offers
 * roots, and a queue of messages read ahead. Before each tool call, refresh_roots asks the client
 * for its roots when they may have changed, and keeps any messages that arrive meanwhile so that
 * next_message returns them first, in arrival order.
 */
#include "mcp/server.h"

#include <deque>
#include <istream>
#include <ostream>

namespace velmora::mcp {
namespace fs = std::filesystem;

// The order matters: the first entry is the answer when the client asks for a version not listed
// here.
const std::vector<std::string> kProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// An unknown or missing requested version gets the front of the list rather than an error.
std::string negotiate_version(const std::string& requested) {
  for (const std::string& v : kProtocolVersions)
    if (v == requested) return v;
  return kProtocolVersions.front();
}

std::optional<fs::path> path_of_file_uri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string_view rest = std::string_view(uri).substr(scheme.size());
  // "file://localhost/x" and "file:///x" name the same local file.
  if (rest.compare(0, 9, "localhost") == 0) rest.remove_prefix(9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    // A query or fragment ends the path.
    if (rest[i] == '?' || rest[i] == '#') break;
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    // A '%' needs two hex digits after it, so "%2" at the end or "%zz" rejects the whole URI.
    if (i + 2 >= rest.size() || hex(rest[i + 1]) < 0 || hex(rest[i + 2]) < 0) return std::nullopt;
    char c = static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
    // A decoded NUL byte rejects the URI rather than entering the path.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return fs::path(out);
}

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// The first five members are references, so the streams, info and tools must outlive serve.
// roots_stale starts true, so the first tool call resolves the roots.
struct Session {
  std::istream& in;
  std::ostream& out;
  std::ostream& log;
  const ServerInfo& info;
  const std::vector<Tool>& tools;
  fs::path fallback_root;

  std::string version = kProtocolVersions.front();
  bool client_roots = false;
  bool roots_stale = true;
  std::vector<fs::path> roots = {};
  // Ids of requests the server itself sends, counting up from 1.
  int64_t next_request_id = 1;
  std::deque<json> pending = {};  // messages read while waiting for a reply of the client
  bool ended = false;
};

void send(Session& s, const json& message) {
  // One line per message: the compact form never contains a raw newline, and
  // text that is not valid UTF-8 is replaced rather than breaking the stream.
  s.out << message.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
  s.out.flush();
}

void send_result(Session& s, const json& id, json result) {
  send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void send_error(Session& s, const json& id, int code, const std::string& message) {
  send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The next message: one kept back earlier, else the next non-empty line.
// Lines that are not JSON are answered with a parse error and skipped.
std::optional<json> next_message(Session& s) {
  // Messages kept back by refresh_roots come before any new input.
  if (!s.pending.empty()) {
    json m = std::move(s.pending.front());
    s.pending.pop_front();
    return m;
  }
  std::string line;
  while (std::getline(s.in, line)) {
    // CRLF line endings are accepted, and lines of only spaces or tabs are skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // With exceptions turned off, bad text yields a discarded value instead of throwing.
    json m = json::parse(line, nullptr, false);
    if (m.is_discarded()) {
      // The id is null because it cannot be read from text that failed to parse.
      send_error(s, nullptr, kParseError, "Parse error");
      continue;
    }
    return m;
  }
  // Marks the end of input, so call_tool knows not to reply after refresh_roots returns
  // empty-handed.
  s.ended = true;
  return std::nullopt;
}

// A message with an id and no method is a reply to a request the server sent.
bool is_response(const json& m) { return m.contains("id") && !m.contains("method"); }

// Each root URI becomes a path and then a canonical path; entries that are not objects or lack a
// string uri are skipped, and bad URIs are logged and skipped. A result without a roots array
// gives an empty list, and then tool calls fail with "no usable roots".
std::vector<fs::path> canonical_roots(const json& result, std::ostream& log) {
  std::vector<fs::path> out;
  if (!result.is_object() || !result.contains("roots") || !result["roots"].is_array()) return out;
  for (const json& r : result["roots"]) {
    if (!r.is_object() || !r.contains("uri") || !r["uri"].is_string()) continue;
    auto p = path_of_file_uri(r["uri"].get<std::string>());
    std::error_code ec;
    // canonical fails for a path that does not exist, so such a folder is logged and ignored.
    fs::path c = p ? fs::canonical(*p, ec) : fs::path();
    if (!p || ec) {
      log << "mcp: ignoring root " << r["uri"].dump() << "\n";
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// The roots in force: asked of the client when it has them and they may have
// changed; messages that arrive meanwhile are kept for later.
void refresh_roots(Session& s) {
  if (!s.roots_stale) return;
  // Without client roots, the fallback root is canonicalised; if that fails, the roots are empty.
  if (!s.client_roots) {
    std::error_code ec;
    fs::path c = fs::canonical(s.fallback_root, ec);
    s.roots = ec ? std::vector<fs::path>{} : std::vector<fs::path>{c};
    s.roots_stale = false;
    return;
  }
  const int64_t id = s.next_request_id++;
  send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "roots/list"}});
  std::deque<json> kept;
  while (auto m = next_message(s)) {
    // Ids are compared as JSON values, so only this exact integer id matches.
    if (is_response(*m) && (*m)["id"] == json(id)) {
      if (m->contains("result")) {
        s.roots = canonical_roots((*m)["result"], s.log);
      } else {
        s.log << "mcp: roots/list failed: " << m->dump() << "\n";
        s.roots.clear();
      }
      s.roots_stale = false;
      break;
    }
    kept.push_back(std::move(*m));
  }
  // Pushing the kept messages to the front in reverse restores their order ahead of anything
  // already pending: kept [x, y] with pending [z] gives [x, y, z]. If input ends first,
  // roots_stale stays true.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) s.pending.push_front(std::move(*it));
}

json initialize_result(Session& s, const json& params) {
  std::string requested;
  if (params.contains("protocolVersion") && params["protocolVersion"].is_string())
    requested = params["protocolVersion"].get<std::string>();
  s.version = negotiate_version(requested);
  // Client roots are used only when the capabilities object has a "roots" key; initialize marks
  // the roots stale again either way.
  s.client_roots = params.contains("capabilities") && params["capabilities"].is_object() &&
                   params["capabilities"].contains("roots");
  s.roots_stale = true;
  json result = {{"protocolVersion", s.version},
                 {"capabilities", {{"tools", {{"listChanged", false}}}}},
                 {"serverInfo", {{"name", s.info.name}, {"version", s.info.version}}}};
  if (!s.info.instructions.empty()) result["instructions"] = s.info.instructions;
  return result;
}

json tools_list(const Session& s) {
  json list = json::array();
  for (const Tool& t : s.tools)
    list.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", t.input_schema}});
  return {{"tools", std::move(list)}};
}

// The text content is always sent; structured content is added only when the negotiated version
// string compares at or after that revision.
json tool_result_json(const Session& s, const ToolResult& r) {
  json out = {{"content", json::array({{{"type", "text"}, {"text", r.text}}})}};
  // Structured output arrived with the 2025-06-18 revision.
  if (r.structured && s.version >= "2025-06-18") out["structuredContent"] = *r.structured;
  out["isError"] = r.is_error;
  return out;
}

void call_tool(Session& s, const json& id, const json& params) {
  if (!params.contains("name") || !params["name"].is_string()) {
    send_error(s, id, kInvalidParams, "tools/call needs a tool name");
    return;
  }
  const std::string name = params["name"].get<std::string>();
  const Tool* tool = nullptr;
  for (const Tool& t : s.tools)
    if (t.name == name) tool = &t;
  if (!tool) {
    send_error(s, id, kInvalidParams, "Unknown tool: " + name);
    return;
  }
  // Missing arguments count as an empty object.
  json arguments = params.contains("arguments") ? params["arguments"] : json::object();
  ToolResult result;
  if (!arguments.is_object()) {
    result = ToolResult::fail("arguments must be an object");
  } else {
    refresh_roots(s);
    // Input ended while waiting for roots, so no reply is sent and serve's loop ends.
    if (s.ended) return;
    if (s.roots.empty()) {
      result = ToolResult::fail("no usable roots: the client listed no local folder to work in");
    } else {
      // An exception from a tool becomes a failed tool result instead of ending the server.
      try {
        result = tool->call(arguments, CallContext{s.roots, s.version >= "2025-06-18"});
      } catch (const std::exception& e) {
        result = ToolResult::fail(std::string("internal error: ") + e.what());
      }
    }
  }
  send_result(s, id, tool_result_json(s, result));
}

void handle_request(Session& s, const json& m) {
  // serve has already checked that the method is a string and the id a string or an integer.
  const json& id = m["id"];
  const std::string method = m["method"].get<std::string>();
  // Params that are missing or not an object are treated as an empty object.
  const json params = m.contains("params") && m["params"].is_object() ? m["params"] : json::object();
  if (method == "initialize") return send_result(s, id, initialize_result(s, params));
  if (method == "ping") return send_result(s, id, json::object());
  if (method == "tools/list") return send_result(s, id, tools_list(s));
  if (method == "tools/call") return call_tool(s, id, params);
  send_error(s, id, kMethodNotFound, "Method not found: " + method);
}

// Only a change in the roots alters state, and notifications never get a reply.
void handle_notification(Session& s, const std::string& method) {
  if (method == "notifications/roots/list_changed") s.roots_stale = true;
  // initialized, cancelled (calls run to completion), progress: nothing to do.
}

}  // namespace

void serve(std::istream& in, std::ostream& out, std::ostream& log, const ServerInfo& info,
           const std::vector<Tool>& tools, const fs::path& fallback_root) {
  Session s{in, out, log, info, tools, fallback_root};
  while (auto m = next_message(s)) {
    // Batches are refused as a whole, with a null id.
    if (m->is_array()) {
      send_error(s, nullptr, kInvalidRequest, "batches are not supported");
      continue;
    }
    // A null or fractional id does not count as a usable id.
    const bool has_id = m->is_object() && m->contains("id") &&
                        ((*m)["id"].is_string() || (*m)["id"].is_number_integer());
    // The id is echoed only when it is usable; otherwise the error carries null.
    if (!m->is_object() || !m->contains("jsonrpc") || (*m)["jsonrpc"] != "2.0") {
      send_error(s, has_id ? (*m)["id"] : json(nullptr), kInvalidRequest, "Invalid Request");
      continue;
    }
    if (is_response(*m)) {
      log << "mcp: ignoring an unexpected response\n";
      continue;
    }
    // A request without a string method gets an error only when its id is usable; without one it
    // is dropped.
    if (!(*m)["method"].is_string()) {
      if (has_id) send_error(s, (*m)["id"], kInvalidRequest, "Invalid Request");
      continue;
    }
    // An id that is present but null or fractional is refused rather than treated as a
    // notification.
    if (m->contains("id")) {
      if (!has_id) {
        send_error(s, nullptr, kInvalidRequest, "Invalid Request: id must be a string or an integer");
        continue;
      }
      handle_request(s, *m);
    } else {
      handle_notification(s, (*m)["method"].get<std::string>());
    }
  }
}

}  // namespace velmora::mcp
