// @vitest-environment node
import { ESLint } from "eslint";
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
});
