// A Vite plugin that fails the build when the start-up script (the entry chunk
// and every chunk it imports statically, which the page shell loads before
// anything shows) carries more than the frame: no page's own module (each page
// is a chunk of its own, fetched when it first opens; only the registry of
// pages is the frame's), none of the libraries only pages use, and no more
// than its size budget, Brotli-compressed as the program embeds it.
import { brotliCompressSync, constants } from "node:zlib";
import type { Plugin } from "vite";

/** The start-up script's budget, Brotli at the best quality, in bytes. */
export const START_SCRIPT_BUDGET = 120 * 1024;

/** Libraries only pages use: Markdown and code highlighting. */
const PAGE_LIBRARIES = ["react-markdown", "remark-", "micromark", "mdast-", "prism-react-renderer"];

export interface ScriptChunk {
  fileName: string;
  code: string;
  /** The chunks it imports statically. */
  imports: string[];
  moduleIds: string[];
}

function pageModule(id: string): boolean {
  const at = id.indexOf("/src/pages/");
  return at >= 0 && !id.slice(at).startsWith("/src/pages/registry.");
}

function packageOf(id: string): string {
  const parts = id.slice(id.lastIndexOf("/node_modules/") + 14).split("/");
  return parts[0].startsWith("@") ? `${parts[0]}/${parts[1]}` : parts[0];
}

/** What is wrong with the start-up script that begins at `entry`: one line a fault, none when it is sound. */
export function startScriptFaults(chunks: Map<string, ScriptChunk>, entry: string, budget = START_SCRIPT_BUDGET): string[] {
  const seen = new Set<string>();
  const pending = [entry];
  while (pending.length > 0) {
    const name = pending.pop()!;
    const chunk = chunks.get(name);
    if (chunk === undefined || seen.has(name)) {
      continue;
    }
    seen.add(name);
    pending.push(...chunk.imports);
  }
  const faults: string[] = [];
  let size = 0;
  for (const name of [...seen].sort()) {
    const chunk = chunks.get(name)!;
    size += brotliCompressSync(chunk.code, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    for (const id of chunk.moduleIds) {
      if (pageModule(id)) {
        faults.push(`${name} holds the page module ${id.slice(id.indexOf("/src/pages/") + 1)}`);
      } else if (PAGE_LIBRARIES.some((lib) => id.includes(`/node_modules/${lib}`))) {
        const fault = `${name} holds ${packageOf(id)}, which only pages use`;
        if (!faults.includes(fault)) faults.push(fault);
      }
    }
  }
  if (size > budget) {
    faults.push(`the start-up script is ${(size / 1024).toFixed(1)} KB Brotli, over its ${(budget / 1024).toFixed(0)} KB`);
  }
  return faults;
}

export function startScriptCheck(): Plugin {
  return {
    name: "tarnwick-start-script",
    apply: "build",
    generateBundle(_options, bundle) {
      const chunks = new Map<string, ScriptChunk>();
      let entry: string | undefined;
      for (const out of Object.values(bundle)) {
        if (out.type !== "chunk") {
          continue;
        }
        chunks.set(out.fileName, { fileName: out.fileName, code: out.code, imports: out.imports, moduleIds: out.moduleIds });
        if (out.isEntry) {
          entry = out.fileName;
        }
      }
      const faults = entry === undefined ? ["the build has no entry chunk"] : startScriptFaults(chunks, entry);
      if (faults.length > 0) {
        this.error(`the start-up script carries more than the frame:\n  ${faults.join("\n  ")}`);
      }
    },
  };
}
