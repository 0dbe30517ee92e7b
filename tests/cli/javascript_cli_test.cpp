// `--lang`: JavaScript is read only when asked for (on the command line, in
// the configuration file, as an MCP tool argument), and a JavaScript file
// pairs with its TypeScript port.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support.h"

using velmora::test::run_velmora;

namespace {

// A tree with a JavaScript original, its TypeScript port and a Python file.
struct MixedTree {
  velmora::test::TempDir dir;
  MixedTree() {
    // The JavaScript function and its TypeScript port differ only in type annotations. Both span 8
    // lines, which is why the pair is reported as 1-8 on each side.
    velmora::test::write_file(dir / "legacy/rows.js",
                              "function loadRows(path, limit) {\n  const rows = [];\n  for (const line of read(path)) {\n"
                              "    if (rows.length >= limit) break;\n    rows.push(line.trim().split(','));\n  }\n"
                              "  return rows;\n}\n");
    velmora::test::write_file(dir / "src/rows.ts",
                              "function loadRows(path: string, limit: number): string[][] {\n  const rows: string[][] = [];\n"
                              "  for (const line of read(path)) {\n    if (rows.length >= limit) break;\n"
                              "    rows.push(line.trim().split(','));\n  }\n  return rows;\n}\n");
    // The Python file shares no code with the other two, so it is counted as a unit but never
    // pairs.
    velmora::test::write_file(dir / "tool.py", "def main():\n    return 1\n");
  }
};

// Which of the tree's three files a listing names, in that order.
std::string files_named(const std::string& listing) {
  std::string files;
  for (const char* f : {"legacy/rows.js", "src/rows.ts", "tool.py"})
    if (listing.find(f) != std::string::npos) files += (files.empty() ? "" : " ") + std::string(f);
  return files;
}

}  // namespace

TEST(LangOption, JavaScriptPairsWithItsTypeScriptPort) {
  MixedTree t;
  auto r = run_velmora({"scan", t.dir.path.string(), "--pairs", "--lang", "python,typescript,javascript"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 3 units are loadRows in each script plus main; the 1 pair is the JS/TS port.
  EXPECT_NE(r.out.find("3 units scanned, 1 similar pairs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("src/rows.ts:1-8 loadRows  ~  legacy/rows.js:1-8 loadRows"), std::string::npos) << r.out;
}

TEST(LangOption, SelectsTheFilesRead) {
  MixedTree t;
  struct Case {
    std::vector<std::string> lang;
    const char* listed;
  } cases[] = {
      {{}, "src/rows.ts tool.py"},
      {{"--lang", "python,typescript"}, "src/rows.ts tool.py"},
      {{"--lang", "javascript"}, "legacy/rows.js"},
      {{"--lang", "typescript,javascript"}, "legacy/rows.js src/rows.ts"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"units", t.dir.path.string()};
    args.insert(args.end(), c.lang.begin(), c.lang.end());
    auto r = run_velmora(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_named(r.out), c.listed) << r.out;
  }
}

TEST(LangOption, UnknownLanguageIsAUsageError) {
  MixedTree t;
  for (const char* cmd : {"scan", "review", "units"})
    for (const char* bad : {"ruby", "python,", "", "Python"}) {
      auto r = run_velmora({cmd, t.dir.path.string(), "--lang", bad});
      EXPECT_EQ(r.status, 2) << cmd << " " << bad;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  // diff rejects an unknown language the same way, before reading any repository content.
  auto d = run_velmora({"diff", "--repo", t.dir.path.string(), "--lang", "rust"}, "");
  EXPECT_EQ(d.status, 2);
}

TEST(LangOption, FromTheConfigurationFile) {
  struct Case {
    const char* config;
    std::vector<std::string> extra;
    int status;
    const char* expected;  // in the report, or in the error
  } cases[] = {
      {"lang = \"python,typescript,javascript\"\n", {}, 0, "3 units scanned, 1 similar pairs"},
      {"[scan]\nlanguages = \"javascript,typescript\"\n", {}, 0, "2 units scanned, 1 similar pairs"},
      {"languages = \"javascript\"\n", {"--lang", "python"}, 0, "1 units scanned, 0 similar pairs"},  // the command line wins
      {"", {}, 0, "2 units scanned, 0 similar pairs"},
      {"languages = \"ruby\"\n", {}, 2, "velmora.toml:1: key `languages`: invalid value 'ruby'"},
      {"languages = [\"javascript\"]\n", {}, 2, "velmora.toml:1: key `languages`: expected a single value"},
  };
  for (const auto& c : cases) {
    // A fresh tree for each case keeps one case's velmora.toml from leaking into the next.
    MixedTree t;
    velmora::test::write_file(t.dir / "velmora.toml", c.config);
    // "." is resolved against the working folder passed below, which is where velmora.toml was
    // written.
    std::vector<std::string> args = {"scan", ".", "--pairs"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = run_velmora(args, "", t.dir.path);
    ASSERT_EQ(r.status, c.status) << c.config << r.err;
    // A success is searched in standard output, a failure in the error stream.
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.expected), std::string::npos) << c.config << r.out << r.err;
  }
}

TEST(LangOption, McpToolsTakeALanguagesArgument) {
  using nlohmann::json;
  MixedTree t;
  // call builds a newline-free tools/call request for the units tool; one message per line is how
  // replies are read back below.
  auto call = [](int id, const json& arguments) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                {"params", {{"name", "units"}, {"arguments", arguments}}}}
        .dump();
  };
  // The session is initialize, the initialized notification (no id, so no reply), then units calls
  // 1 to 4. Call 1 has no languages argument, and calls 2 to 4 have mixed, unknown and empty
  // lists.
  std::string input =
      json{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"},
           {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                       {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}
          .dump() +
      "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" + call(1, json::object()) + "\n" +
      call(2, {{"languages", {"javascript", "python"}}}) + "\n" + call(3, {{"languages", {"ruby"}}}) + "\n" +
      call(4, {{"languages", json::array()}}) + "\n";
  auto r = run_velmora({"mcp"}, input, t.dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<int, json> results;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    json reply = json::parse(line);
    // Replies are kept by id. Lines without a result, such as JSON-RPC errors, are dropped and
    // would show up as a smaller count.
    if (reply.contains("id") && reply.contains("result")) results[reply["id"].get<int>()] = reply["result"];
  }
  auto text = [&](int id) { return results.at(id)["content"][0]["text"].get<std::string>(); };
  // 5 = the initialize reply (id 0) plus four calls. Bad arguments must come back as tool results
  // flagged isError, not as protocol errors.
  ASSERT_EQ(results.size(), 5u) << r.out;
  EXPECT_EQ(files_named(text(1)), "src/rows.ts tool.py");
  // JavaScript and Python together list rows.js and tool.py but leave out the TypeScript port.
  EXPECT_EQ(files_named(text(2)), "legacy/rows.js tool.py");
  for (int bad : {3, 4}) {
    EXPECT_TRUE(results.at(bad)["isError"].get<bool>()) << bad;
    EXPECT_NE(text(bad).find("argument `languages`"), std::string::npos) << text(bad);
  }
}
