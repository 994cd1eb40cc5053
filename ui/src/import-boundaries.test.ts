// @vitest-environment node
import { ESLint } from "eslint";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// The lint configuration keeps the imports flowing one way; these cases make
// sure its patterns still catch a wrong import and let the right ones through.
describe("import boundaries", () => {
  const eslint = new ESLint();

  async function refused(file: string, source: string): Promise<boolean> {
    const [result] = await eslint.lintText(`${source}\nexport const used = x;\n`, { filePath: file });
    return result.messages.some((m) => m.ruleId === "no-restricted-imports");
  }

  it("refuses the frame to pages and shared code, pages to shared code, the shell object to all but lib", async () => {
    const cases: [file: string, source: string, want: boolean][] = [
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "@/frame/gateway";', true],
      ["src/pages/chat/parts/List.tsx", 'import { x } from "../../../frame/AppRoot";', true],
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "@/lib/internals";', true],
      ["src/components/ui/badge.tsx", 'import { x } from "../../pages/registry";', true],
      ["src/stores/ui-store.ts", 'import { x } from "@/frame/startup";', true],
      ["src/frame/AppRoot.tsx", 'import { x } from "@/lib/internals";', true],
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "@/lib/bridge";', false],
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "@/components/ui/button";', false],
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "framer-motion";', false],
      ["src/i18n/index.ts", 'import x from "texts:zh-CN/frame";', false],
      ["src/pages/chat/ChatPage.tsx", 'import { x } from "./parts/frame";', false],
      ["src/frame/AppRoot.tsx", 'import { x } from "@/pages/registry";', false],
      ["src/lib/bridge.ts", 'import { x } from "./internals";', false],
    ];
    for (const [file, source, want] of cases) {
      expect(await refused(file, source), `${file}: ${source}`).toBe(want);
    }
  }, 60_000);

  it("refuses the bridge's calls to components, and lets hooks, services and stores make them", async () => {
    const cases: [file: string, source: string, want: boolean][] = [
      ["src/pages/settings/DangerZoneCard.tsx", 'import { invoke as x } from "@/lib/bridge";', true],
      ["src/pages/logs/LogsPage.tsx", 'import { isDesktopShell, listen as x } from "@/lib/bridge";', true],
      ["src/pages/dashboard/DashboardPage.tsx", 'import { api as x } from "../../lib/bridge";', true],
      ["src/frame/AppUpdateCard.tsx", 'import { invoke as x } from "@/lib/bridge";', true],
      ["src/components/doctor-report.tsx", 'import { Channel as x } from "@/lib/bridge";', true],
      ["src/pages/chat/ChatPage.tsx", 'import { isDesktopShell as x } from "@/lib/bridge";', false],
      ["src/pages/chat/ChatPage.tsx", 'import type { EventTarget as x } from "@/lib/bridge";', false],
      ["src/pages/chat/useChat.ts", 'import { invoke as x } from "@/lib/bridge";', false],
      ["src/pages/skills/skills-service.ts", 'import { invoke as x, unlisted } from "@/lib/bridge";', false],
      ["src/stores/service-status.ts", 'import { api as x } from "@/lib/bridge";', false],
      ["src/frame/startup.ts", 'import { invoke as x } from "@/lib/bridge";', false],
    ];
    for (const [file, source, want] of cases) {
      expect(await refused(file, source), `${file}: ${source}`).toBe(want);
    }
  }, 60_000);
});

// Every import of the page's own modules, also type-only and dynamic ones:
// a circle among them means two modules that cannot be read one without the other.
type Sources = Map<string, string>;

/** The page's modules by their path under src/, tests left out. */
function pageSources(): Sources {
  const files = import.meta.glob<string>(["./**/*.{ts,tsx}", "!./**/*.test.{ts,tsx}", "!./**/*.d.ts"], {
    query: "?raw",
    import: "default",
    eager: true,
  });
  return new Map(Object.entries(files).map(([path, text]) => [path.slice(2), text]));
}

/** The joined path, "." and ".." taken away. */
function normalise(path: string): string {
  const out: string[] = [];
  for (const part of path.split("/")) {
    if (part === "..") out.pop();
    else if (part !== "." && part !== "") out.push(part);
  }
  return out.join("/");
}

function resolveImport(sources: Sources, from: string, spec: string): string | undefined {
  let base: string;
  if (spec.startsWith("@/")) base = spec.slice(2);
  else if (spec.startsWith(".")) base = normalise(`${from.slice(0, from.lastIndexOf("/") + 1)}${spec}`);
  else return undefined;
  return [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((c) => sources.has(c));
}

/** The import circles among the sources, each as the files along it, its first file again at its end. */
function importCircles(sources: Sources): string[][] {
  const edges = new Map<string, string[]>();
  for (const [file, text] of sources) {
    const { importedFiles } = ts.preProcessFile(text, true, true);
    edges.set(file, importedFiles.flatMap((i) => resolveImport(sources, file, i.fileName) ?? []));
  }
  const circles: string[][] = [];
  const state = new Map<string, "open" | "done">();
  const path: string[] = [];
  const visit = (file: string) => {
    state.set(file, "open");
    path.push(file);
    for (const next of edges.get(file) ?? []) {
      if (state.get(next) === "open") circles.push([...path.slice(path.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(file, "done");
  };
  for (const file of [...sources.keys()].sort()) if (!state.has(file)) visit(file);
  return circles;
}

describe("import circles", () => {
  it("finds a circle through type-only and dynamic imports, and none where imports flow one way", () => {
    const circle: Sources = new Map([
      ["lib/a.ts", 'import type { B } from "./b";\nexport type A = B;'],
      ["lib/b.ts", '// import "./a" in a comment is no import\nexport const b = () => import("@/lib/c");'],
      ["lib/c/index.ts", 'export type { A } from "../a";'],
    ]);
    expect(importCircles(circle)).toEqual([["lib/a.ts", "lib/b.ts", "lib/c/index.ts", "lib/a.ts"]]);
    const oneWay: Sources = new Map([
      ["lib/a.ts", 'import { b } from "./b";\n// import "./a"'],
      ["lib/b.ts", "export const b = 1;"],
    ]);
    expect(importCircles(oneWay)).toEqual([]);
  });

  it("the page's modules import one another without a circle", () => {
    const sources = pageSources();
    expect(sources.has("lib/commands/index.ts")).toBe(true);
    expect(importCircles(sources)).toEqual([]);
  });
});
