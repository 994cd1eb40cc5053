// A Vite plugin that serves a text table of src/locales in two parts, so that
// the start-up script carries only the frame's own texts:
//   import frame from "texts:zh-CN/frame";  // the sections the frame looks up
//   import pages from "texts:zh-CN/pages";  // every other section
// The tables themselves stay one file per language.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const FRAME_SECTIONS = ["common", "sidebar", "header"];

const RESOLVED = "\0texts/";

const LOCALES = fileURLToPath(new URL("./src/locales", import.meta.url));

export function textTables(): Plugin {
  return {
    name: "tarnwick-text-tables",
    // "texts:zh-CN/pages" becomes the module (and chunk) "zh-CN-pages".
    resolveId(id) {
      const found = /^texts:([a-z]{2}-[A-Z]{2})\/(frame|pages)$/.exec(id);
      return found ? `${RESOLVED}${found[1]}-${found[2]}` : null;
    },
    async load(id) {
      if (!id.startsWith(RESOLVED)) {
        return null;
      }
      const name = id.slice(RESOLVED.length);
      const language = name.slice(0, 5);
      const part = name.slice(6);
      const file = `${LOCALES}/${language}.json`;
      this.addWatchFile(file);
      const table = JSON.parse(await readFile(file, "utf8")) as Record<string, unknown>;
      const picked = Object.fromEntries(
        Object.entries(table).filter(([section]) => FRAME_SECTIONS.includes(section) === (part === "frame")),
      );
      return `export default ${JSON.stringify(picked)};`;
    },
  };
}
