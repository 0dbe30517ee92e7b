// A Model Context Protocol server over a pair of streams (standard input and
// output in use): JSON-RPC 2.0 messages, one per line, no batches.
//
// The server knows the protocol, not the tools: it negotiates the protocol
// revision in `initialize`, answers `ping`, lists the tools it is given and
// calls them, and asks the client for its roots (`roots/list`) when the client
// declares that capability, again after `notifications/roots/list_changed`.
// A tool's failure is a tool result with `isError`; a malformed message or an
// unknown method is a JSON-RPC error; the server keeps serving until its input
// ends. Diagnostics go to the log stream only: the output stream carries
// protocol messages and nothing else.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::mcp {

using json = nlohmann::ordered_json;

// The revisions this server speaks, newest first.
extern const std::vector<std::string> kProtocolVersions;

// The revision answered to a client that asks for `requested`: the same when
// this server speaks it, else the newest one.
std::string negotiate_version(const std::string& requested);

// What a tool call sees of the session.
struct CallContext {
  std::vector<std::filesystem::path> roots;  // absolute, canonical; never empty
  bool structured = true;                     // the revision has structured tool output
};

struct ToolResult {
  std::string text;                 // the content shown to the model
  std::optional<json> structured;   // an object, sent as structured content
  bool is_error = false;

  static ToolResult fail(std::string message) { return {std::move(message), std::nullopt, true}; }
};

struct Tool {
  std::string name;
  std::string description;
  json input_schema;
  std::function<ToolResult(const json& arguments, const CallContext& context)> call;
};

struct ServerInfo {
  std::string name;
  std::string version;
  std::string instructions;
};

// Serves until `in` ends. `fallback_root` is used when the client declares no
// roots capability (the working folder in use).
void serve(std::istream& in, std::ostream& out, std::ostream& log, const ServerInfo& info,
           const std::vector<Tool>& tools, const std::filesystem::path& fallback_root);

// The local path of a `file://` URI (percent escapes decoded), nothing for
// other schemes or a malformed escape.
std::optional<std::filesystem::path> path_of_file_uri(const std::string& uri);

}  // namespace velmora::mcp
