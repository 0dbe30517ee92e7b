// Opens an HTML file in headless Chromium over the DevTools protocol (on a
// pipe, no port, no npm packages) and runs a plan of steps on it.
// Usage: node check-page.mjs CHROMIUM PLAN.json
// PLAN: {"page": "/abs/file.html", "steps": [{"eval": "js expression"} |
//        {"click": "css selector"} | {"screenshot": "/abs/out.png"}]}
// Prints one JSON object: "results" (each step's value, clicks give true
// when the element was found and clicked), "console" (console errors and
// uncaught exceptions), "requests" (every URL the page asked for other than
// the page itself).
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [chromium, planFile] = process.argv.slice(2);
const plan = JSON.parse(readFileSync(planFile, "utf8"));
const pageUrl = pathToFileURL(plan.page).href;
const profile = mkdtempSync(join(tmpdir(), "velmora-browser-"));
const browser = spawn(
  chromium,
  ["--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe", "--no-first-run",
   "--disable-extensions", "--disable-background-networking", "--disable-component-update",
   "--disable-sync", "--allow-file-access-from-files", `--user-data-dir=${profile}`, "about:blank"],
  { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] },
);
let browserErr = "";
browser.stderr.on("data", (d) => (browserErr += d));
// The pipes break when the browser ends; that is reported through the steps.
for (const fd of [3, 4]) browser.stdio[fd].on("error", () => {});
let finished = false;
browser.on("exit", (code, signal) => {
  if (!finished) finish(`the browser ended early (${signal ?? code})`);
});

let nextId = 1;
const waiting = new Map();
const listeners = [];
let buffer = Buffer.alloc(0);
browser.stdio[4].on("data", (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  let end;
  while ((end = buffer.indexOf(0)) >= 0) {
    const msg = JSON.parse(buffer.subarray(0, end).toString("utf8"));
    buffer = buffer.subarray(end + 1);
    if (msg.id && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      msg.error ? reject(new Error(JSON.stringify(msg.error))) : resolve(msg.result);
    } else if (msg.method) {
      for (const l of listeners) l(msg);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const msg = { id, method, params };
  if (sessionId) msg.sessionId = sessionId;
  browser.stdio[3].write(JSON.stringify(msg) + "\0");
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
function once(method, sessionId) {
  return new Promise((resolve) => {
    const l = (m) => {
      if (m.method === method && m.sessionId === sessionId) {
        listeners.splice(listeners.indexOf(l), 1);
        resolve(m.params);
      }
    };
    listeners.push(l);
  });
}

const out = { results: [], console: [], requests: [] };
const timer = setTimeout(() => finish("timed out"), 60000);
async function finish(error) {
  if (finished) return;
  finished = true;
  clearTimeout(timer);
  if (error) out.error = String(error);
  if (browser.exitCode === null && browser.signalCode === null) {
    const closed = new Promise((resolve) => browser.once("exit", resolve));
    send("Browser.close").catch(() => {});
    await closed;
  }
  if (error) out.error += `\n${browserErr.slice(-3000)}`;
  rmSync(profile, { recursive: true, force: true });
  process.stdout.write(JSON.stringify(out) + "\n", () => process.exit(error ? 1 : 0));
}

try {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === "Runtime.consoleAPICalled" && (m.params.type === "error" || m.params.type === "assert"))
      out.console.push(m.params.args.map((a) => a.value ?? a.description).join(" "));
    if (m.method === "Runtime.exceptionThrown")
      out.console.push(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text);
    if (m.method === "Log.entryAdded" && m.params.entry.level === "error") out.console.push(m.params.entry.text);
    if (m.method === "Network.requestWillBeSent" && m.params.request.url !== pageUrl)
      out.requests.push(m.params.request.url);
  });
  for (const domain of ["Runtime", "Log", "Network", "Page"]) await send(`${domain}.enable`, {}, sessionId);
  const loaded = once("Page.loadEventFired", sessionId);
  await send("Page.navigate", { url: pageUrl }, sessionId);
  await loaded;
  const evaluate = async (expression) => {
    const r = await send("Runtime.evaluate", { expression, returnByValue: true }, sessionId);
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description}`);
    return r.result.value;
  };
  for (const step of plan.steps) {
    if (step.eval !== undefined) {
      out.results.push(await evaluate(step.eval));
    } else if (step.click !== undefined) {
      // A real mouse click at the element's centre, as a user would make it.
      const box = await evaluate(`(() => { const e = document.querySelector(${JSON.stringify(step.click)});
        if (!e) return null; e.scrollIntoView({block: "center"}); const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()`);
      if (box) {
        for (const type of ["mousePressed", "mouseReleased"])
          await send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 }, sessionId);
      }
      out.results.push(box !== null);
    } else if (step.screenshot !== undefined) {
      const shot = await send("Page.captureScreenshot", { format: "png", captureBeyondViewport: true }, sessionId);
      writeFileSync(step.screenshot, Buffer.from(shot.data, "base64"));
      out.results.push(true);
    }
  }
  // Events reach us in order: once this answer is in, every console message
  // the steps set off has been recorded.
  await evaluate("true");
  await finish();
} catch (e) {
  await finish(e.message);
}
