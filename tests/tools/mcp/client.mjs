// Test client for `velmora mcp`, built on the official MCP TypeScript SDK.
// Usage: node client.mjs PLAN.json
// PLAN: {"command": [...], "cwd": "...", "roots": ["/dir", ...] or null,
//        "calls": [{"tool": "review", "arguments": {...}}, ...]}
// Starts the server over stdio, initializes, lists the tools, makes the calls
// in order and prints one JSON object: the server's name, the tools (name and
// input schema) and each call's result (isError, text, structuredContent), or
// the protocol error a call raised. With "roots" the client declares the roots
// capability and answers roots/list with those folders.
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ListRootsRequestSchema } from "@modelcontextprotocol/sdk/types.js";

const plan = JSON.parse(readFileSync(process.argv[2], "utf8"));
const capabilities = plan.roots ? { roots: { listChanged: true } } : {};
const client = new Client({ name: "velmora-test-client", version: "1.0.0" }, { capabilities });
let rootsAsked = 0;
if (plan.roots) {
  client.setRequestHandler(ListRootsRequestSchema, async () => {
    rootsAsked += 1;
    return { roots: plan.roots.map((p) => ({ uri: pathToFileURL(p).href, name: p })) };
  });
}
const transport = new StdioClientTransport({
  command: plan.command[0],
  args: plan.command.slice(1),
  cwd: plan.cwd,
  stderr: "pipe",
});
let stderr = "";
transport.stderr?.on("data", (d) => (stderr += d));

const out = { calls: [] };
try {
  await client.connect(transport);
  out.server = client.getServerVersion();
  out.instructions = client.getInstructions() ?? null;
  out.tools = (await client.listTools()).tools.map((t) => ({ name: t.name, inputSchema: t.inputSchema }));
  for (const call of plan.calls) {
    try {
      const r = await client.callTool({ name: call.tool, arguments: call.arguments });
      out.calls.push({
        isError: r.isError === true,
        text: r.content.map((c) => c.text ?? "").join(""),
        structured: r.structuredContent ?? null,
      });
    } catch (e) {
      out.calls.push({ protocolError: String(e.message ?? e) });
    }
  }
  out.rootsAsked = rootsAsked;
} catch (e) {
  out.failure = String(e.stack ?? e);
} finally {
  await client.close();
}
out.stderr = stderr;
process.stdout.write(JSON.stringify(out) + "\n");
