// @vitest-environment node
import { describe, expect, it } from "vitest";
import { startScriptFaults, type ScriptChunk } from "../../start-script";

const ROOT = "/home/dev/tarnwick/ui";

function chunk(fileName: string, moduleIds: string[], imports: string[] = [], code = "export {};"): ScriptChunk {
  return { fileName, code, imports, moduleIds: moduleIds.map((id) => `${ROOT}/${id}`) };
}

const bundle = (...chunks: ScriptChunk[]) => new Map(chunks.map((c) => [c.fileName, c]));

describe("the start-up script check", () => {
  const frame = chunk("index.js", ["src/main.tsx", "src/frame/AppRoot.tsx", "src/pages/registry.tsx"], ["runtime.js"]);
  const runtime = chunk("runtime.js", ["node_modules/react-dom/cjs/react-dom.production.js"]);

  it("passes a frame that reaches the pages only through their loaders", () => {
    const pages = chunk("ChatPage.js", ["src/pages/chat/ChatPage.tsx", "node_modules/react-markdown/lib/index.js"]);
    expect(startScriptFaults(bundle(frame, runtime, pages), "index.js")).toEqual([]);
  });

  it("names a page module or a page-only library pulled in statically, through any chunk", () => {
    const shared = chunk("shared.js", [
      "src/pages/cost/CostTrendChart.tsx",
      "node_modules/prism-react-renderer/dist/index.js",
      "node_modules/prism-react-renderer/dist/themes.js",
    ]);
    const entry = { ...frame, imports: ["runtime.js", "layout.js"] };
    const layout = chunk("layout.js", ["src/components/ui/button.tsx"], ["shared.js"]);
    expect(startScriptFaults(bundle(entry, runtime, layout, shared), "index.js")).toEqual([
      "shared.js holds the page module src/pages/cost/CostTrendChart.tsx",
      "shared.js holds prism-react-renderer, which only pages use",
    ]);
  });

  it("counts the compressed size of every chunk loaded at start against the budget", () => {
    // Random text hardly compresses: two chunks of 4 KB each are over a 6 KB budget together.
    const noise = (n: number) => Array.from({ length: n }, () => String.fromCharCode(33 + Math.floor(Math.random() * 90))).join("");
    const entry = chunk("index.js", ["src/main.tsx"], ["runtime.js"], noise(4096));
    const big = chunk("runtime.js", ["node_modules/react/index.js"], [], noise(4096));
    expect(startScriptFaults(bundle(entry, big), "index.js", 6 * 1024)).toEqual([
      expect.stringMatching(/^the start-up script is \d+\.\d KB Brotli, over its 6 KB$/),
    ]);
    expect(startScriptFaults(bundle(entry, big), "index.js", 10 * 1024)).toEqual([]);
  });
});
