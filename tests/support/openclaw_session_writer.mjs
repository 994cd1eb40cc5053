// Adds entries to a session index through OpenClaw's own session store code
// (its updateSessionStore, which takes sessions.json.lock), as its agent and
// gateway write the index.
//   node openclaw_session_writer.mjs <openclaw dist folder> <index> <key prefix> <count> <ready file> <go file>
// Writes the ready file once OpenClaw's code is loaded, starts when the go file
// exists, and adds <count> entries <prefix>0.. at once, each after a random pause.
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [dist, index, prefix, count, readyFile, goFile] = process.argv.slice(2);
let update;
for (const name of readdirSync(dist).sort()) {
  if (!name.endsWith(".js")) continue;
  const text = readFileSync(join(dist, name), "utf8");
  const alias = /\bupdateSessionStore as (\w+)\b/.exec(text);
  if (!alias || !text.includes("async function withSessionStoreLock(")) continue;
  update = (await import(join(dist, name)))[alias[1]];
  break;
}
if (typeof update !== "function") {
  console.error("OpenClaw's updateSessionStore was not found in " + dist);
  process.exit(2);
}
writeFileSync(readyFile, "ready");
while (!existsSync(goFile)) await new Promise((r) => setTimeout(r, 10));
await Promise.all(
  Array.from({ length: Number(count) }, async (_, i) => {
    await new Promise((r) => setTimeout(r, Math.random() * 300));
    await update(index, (store) => {
      store[prefix + i] = { sessionId: prefix + i, updatedAt: Date.now() };
    });
  }),
);
console.log("done");
