// `velmora mcp` end to end through the official MCP TypeScript SDK's stdio
// client (tests/tools/mcp, installed by scripts/setup): initialize, list the
// tools, and call them as an agent would, including calls that must fail
// without ending the session.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "support.h"

namespace velmora {
namespace {

using json = nlohmann::json;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The path goes two levels up from the fixture path and then into tools/mcp, where client.mjs and
// its node_modules are looked for.
fs::path client_dir() { return test::fixture("").parent_path().parent_path() / "tools" / "mcp"; }

// Runs the client on a plan; skips the test when node or the SDK is missing.
json run_client(const json& plan, const fs::path& scratch) {
  // The plan travels to the client as a JSON file in the scratch folder. The client's whole
  // standard output must be one JSON document, which is parsed and returned even when the exit
  // status check fails.
  write_file(scratch / "plan.json", plan.dump());
  test::RunResult r = test::run_program({"node", (client_dir() / "client.mjs").string(), (scratch / "plan.json").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out);
}

bool client_available() {
  test::RunResult node = test::run_program({"node", "--version"});
  // Both must hold: node runs, and the SDK package sits in the client's node_modules.
  return node.status == 0 && fs::exists(client_dir() / "node_modules" / "@modelcontextprotocol" / "sdk");
}

// kOrders is 9 lines long, which the review text checks as pkg/orders.py:1-9.
const char* kOrders = R"(def summarize_orders(orders):
    total = 0
    count = 0
    for order in orders:
        if order.status == "paid":
            total += order.amount
            count += 1
    average = total / count if count else 0
    return {"total": total, "count": count, "average": average}
)";

// kIndex is 8 lines long, so units lists helpers.py:1-8 and show returns its first line.
const char* kIndex = R"(def build_index(records, key):
    index = {}
    for record in records:
        bucket = index.setdefault(record[key], [])
        bucket.append(record)
        if len(bucket) > 100:
            raise ValueError("too many records for " + str(record[key]))
    return index
)";

std::string added_file_diff(const std::string& path, const std::string& text) {
  size_t lines = 0;
  std::string body;
  std::istringstream in(text);
  // Every source line becomes an added line. The count feeds the hunk header: kIndex gives "@@
  // -0,0 +1,8 @@".
  for (std::string line; std::getline(in, line); ++lines) body += "+" + line + "\n";
  return "diff --git a/" + path + " b/" + path + "\nnew file mode 100644\n--- /dev/null\n+++ b/" + path +
         "\n@@ -0,0 +1," + std::to_string(lines) + " @@\n" + body;
}

std::string git_out(const fs::path& repo, std::vector<std::string> args) {
  // -C points git at the repository, and the -c options give commits an author without relying on
  // a global setup. Any git failure fails the test.
  args.insert(args.begin(), {"git", "-C", repo.string(), "-c", "user.name=t", "-c", "user.email=t@t"});
  test::RunResult r = test::run_program(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(McpClient, AnAgentSession) {
  if (!client_available()) GTEST_SKIP() << "node or the MCP SDK (tests/tools/mcp) is not installed";
  TempDir t;
  const fs::path root = t / "repo";
  write_file(root / "pkg" / "orders.py", kOrders);
  write_file(root / "pkg" / "orders_copy.py", kOrders);
  write_file(root / "pkg" / "helpers.py", kIndex);
  // The outside folder sits beside the repository, so paths into it must be refused.
  write_file(t / "outside" / "secret.py", kIndex);
  git_out(root, {"init", "-q"});
  git_out(root, {"add", "."});
  git_out(root, {"commit", "-qm", "base"});
  // The second commit adds a copy of helpers.py. Its range HEAD~1..HEAD matches the diff built by
  // added_file_diff, which the two check_diff results must agree on.
  write_file(root / "pkg" / "new_mod.py", kIndex);
  git_out(root, {"add", "."});
  git_out(root, {"commit", "-qm", "copy"});
  const std::string outside = (t / "outside" / "secret.py").string();

  // The calls are answered in order as c[0]..c[12]. Failing calls are mixed with good ones, so
  // later answers prove the session survived earlier errors.
  json calls = json::array({
      {{"tool", "review"}, {"arguments", json::object()}},
      {{"tool", "show"}, {"arguments", {{"location", "pkg/orders.py:1-2"}}}},
      {{"tool", "check_diff"}, {"arguments", {{"diff", added_file_diff("pkg/new_mod.py", kIndex)}}}},
      {{"tool", "show"}, {"arguments", {{"location", outside + ":1-2"}}}},
      {{"tool", "review"}, {"arguments", {{"offset", "ten"}}}},
      {{"tool", "units"}, {"arguments", {{"path", "pkg"}}}},
      {{"tool", "check_diff"}, {"arguments", {{"range", "HEAD~1..HEAD"}}}},
      {{"tool", "check_diff"}, {"arguments", {{"range", "--output=/tmp/x"}}}},
      {{"tool", "check_diff"}, {"arguments", {{"diff", added_file_diff("../outside/secret.py", kIndex)}}}},
      {{"tool", "scan"}, {"arguments", {{"paths", {"pkg"}}}}},
      {{"tool", "units"}, {"arguments", {{"path", "../outside"}}}},
      {{"tool", "no_such_tool"}, {"arguments", json::object()}},
      {{"tool", "show"}, {"arguments", {{"location", "pkg/helpers.py:1-1"}}}},
  });
  // The server starts in the parent folder: only the declared root is open.
  json out = run_client({{"command", {VELMORA_BIN, "mcp"}}, {"cwd", t.path.string()},
                         {"roots", {root.string()}}, {"calls", calls}},
                        t.path);
  // A "failure" key means the client session itself broke, not a single tool call.
  ASSERT_FALSE(out.contains("failure")) << out.dump(2);
  EXPECT_EQ(out["server"]["name"], "velmora");
  std::vector<std::string> names;
  for (const json& tool : out["tools"]) {
    names.push_back(tool["name"]);
    EXPECT_EQ(tool["inputSchema"]["type"], "object") << tool["name"];
  }
  EXPECT_EQ(names, (std::vector<std::string>{"review", "check_diff", "show", "units", "scan"}));
  // With roots given, the server is expected to ask the client for them exactly once.
  EXPECT_EQ(out["rootsAsked"], 1);
  const json& c = out["calls"];
  ASSERT_EQ(c.size(), calls.size()) << out.dump(2);

  // review: the Markdown page, and the structured page with the copied function.
  EXPECT_FALSE(c[0]["isError"]);
  EXPECT_NE(c[0]["text"].get<std::string>().find("- pkg/orders.py:1-9 function summarize_orders\n"),
            std::string::npos);
  const json& page = c[0]["structured"];
  // The root is compared in canonical form, so symlinks in the temporary path cannot cause a
  // mismatch.
  EXPECT_EQ(page["root"], fs::canonical(root).string());
  bool found = false;
  for (const json& g : page["groups"])
    if (g["members"].size() == 2 && g["members"][0]["file"] == "pkg/orders.py" &&
        g["members"][1]["file"] == "pkg/orders_copy.py") {
      found = true;
      EXPECT_EQ(g["tier"], "identical");
      EXPECT_EQ(g["members"][0]["path"], (fs::canonical(root) / "pkg" / "orders.py").string());
    }
  EXPECT_TRUE(found) << page.dump(2);

  EXPECT_EQ(c[1]["text"], "    1| def summarize_orders(orders):\n    2|     total = 0\n");
  EXPECT_FALSE(c[1]["isError"]);

  // check_diff with a diff: the added copy matches the original, not itself.
  EXPECT_FALSE(c[2]["isError"]) << c[2]["text"];
  // rfind at position 0 is a starts-with test, so the combined score after it is not checked.
  EXPECT_EQ(c[2]["text"].get<std::string>().rfind("pkg/new_mod.py:1 build_index  ~  pkg/helpers.py:1 build_index  combined=", 0), 0u)
      << c[2]["text"];
  // Only the one added function in the diff is checked.
  EXPECT_EQ(c[2]["structured"]["checked"], 1);
  EXPECT_EQ(c[2]["structured"]["matches"][0]["candidate"]["file"], "pkg/helpers.py");

  EXPECT_TRUE(c[3]["isError"]);
  EXPECT_EQ(c[3]["text"], "path outside the allowed roots: " + outside);

  EXPECT_TRUE(c[4]["isError"]);
  EXPECT_EQ(c[4]["text"], "argument `offset` must be an integer from 0 to 18446744073709551615, got \"ten\"");

  EXPECT_FALSE(c[5]["isError"]);
  EXPECT_NE(c[5]["text"].get<std::string>().find("helpers.py:1-8 function build_index ("), std::string::npos);

  // check_diff with a git range gives the same finding.
  EXPECT_FALSE(c[6]["isError"]) << c[6]["text"];
  EXPECT_EQ(c[6]["text"], c[2]["text"]);

  EXPECT_TRUE(c[7]["isError"]);
  // A range starting with '-' is refused so it cannot reach git as an option.
  EXPECT_EQ(c[7]["text"], "invalid range `--output=/tmp/x`: a range may not start with '-'");

  EXPECT_TRUE(c[8]["isError"]);
  // A diff may not name a file that climbs out of the root with "..".
  EXPECT_EQ(c[8]["text"], "path outside the allowed roots: ../outside/secret.py");

  EXPECT_FALSE(c[9]["isError"]);
  const json& scan = c[9]["structured"];
  // 4 units: summarize_orders in two files and build_index in helpers.py and new_mod.py.
  EXPECT_EQ(scan["units_scanned"], 4);
  ASSERT_GE(scan["groups"].size(), 2u);
  // The text form of scan is the same groups array as the structured result, in JSON.
  EXPECT_EQ(json::parse(c[9]["text"].get<std::string>()), scan["groups"]);

  EXPECT_TRUE(c[10]["isError"]);
  EXPECT_EQ(c[10]["text"], "path outside the allowed roots: ../outside");

  // An unknown tool is reported by the protocol layer, not as a tool result with isError.
  EXPECT_TRUE(c[11].contains("protocolError"));
  EXPECT_NE(c[11]["protocolError"].get<std::string>().find("Unknown tool: no_such_tool"), std::string::npos);

  // Still serving after every failure above.
  EXPECT_EQ(c[12]["text"], "    1| def build_index(records, key):\n");
  // The whole session must leave nothing on the error stream.
  EXPECT_EQ(out["stderr"], "");
}

TEST(McpClient, WithoutRootsTheWorkingFolderIsTheRoot) {
  if (!client_available()) GTEST_SKIP() << "node or the MCP SDK (tests/tools/mcp) is not installed";
  TempDir t;
  write_file(t / "repo" / "a.py", kOrders);
  write_file(t / "outside" / "b.py", kOrders);
  json calls = json::array({
      {{"tool", "show"}, {"arguments", {{"location", "a.py:1-1"}}}},
      {{"tool", "show"}, {"arguments", {{"location", "../outside/b.py:1-1"}}}},
  });
  // A null roots entry makes the client offer no roots. The server then never asks for them and
  // treats its working folder, repo, as the only root.
  json out = run_client({{"command", {VELMORA_BIN, "mcp"}}, {"cwd", (t / "repo").string()}, {"roots", nullptr},
                         {"calls", calls}},
                        t.path);
  ASSERT_FALSE(out.contains("failure")) << out.dump(2);
  EXPECT_EQ(out["rootsAsked"], 0);
  EXPECT_EQ(out["calls"][0]["text"], "    1| def summarize_orders(orders):\n");
  EXPECT_TRUE(out["calls"][1]["isError"]);
  EXPECT_EQ(out["calls"][1]["text"], "path outside the allowed roots: ../outside/b.py");
}

}  // namespace
}  // namespace velmora
