import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import type { InstalledSkill } from "@/lib/commands";
import {
  convertBackendSkill,
  matchesCategory,
  matchesSearch,
  needsConfirmation,
  normaliseInstallCommand,
  skillsService,
  storeFailure,
} from "./skills-service";
import { CACHE_KEY, CACHE_LIFE_MS, detectLanguage, liveEntries, translateBatch, translateText } from "./translate";

beforeEach(() => {
  fakeBridge.reset();
  localStorage.clear();
  vi.unstubAllGlobals();
});

const record = (over: Partial<InstalledSkill>): InstalledSkill => ({
  id: "demo", name: "Demo", description: null, version: null, author: null, tags: null, icon: null, path: "", content: null, ...over,
});

describe("skill records", () => {
  it("takes type, category, description and status from the back end's record", () => {
    const cases: [Partial<InstalledSkill>, Partial<ReturnType<typeof convertBackendSkill>>][] = [
      [{ path: "/home/u/.openclaw/skills/demo" }, { type: "bundled", category: "Other", description: "暂无描述" }],
      [{ path: "/home/u/.openclaw/workspace/skills/demo", tags: ["tools", "x"] }, { type: "built-in", category: "tools" }],
      [{ path: "", description: "", version: "" }, { type: "custom", description: "暂无描述" }],
      [{ path: "C:\\Users\\u\\.openclaw\\skills\\demo", version: "1.0" }, { type: "bundled", version: "1.0" }],
    ];
    for (const [input, want] of cases) {
      const view = convertBackendSkill(record(input));
      expect(view).toMatchObject(want);
      if (!input.version) expect("version" in view).toBe(false);
      // Without a stored entry a skill is on, as OpenClaw treats it.
      expect(view.status).toBe("enabled");
      expect(view.config).toEqual({ enabled: true });
    }
    expect(convertBackendSkill({ ...record({}), stale: true }).stale).toBe(true);
    const off = convertBackendSkill(record({}), { enabled: false, api_key: "***", env: { REGION: "eu" } });
    expect(off).toMatchObject({ status: "disabled", config: { enabled: false, apiKey: "***", env: { REGION: "eu" } } });
  });

  it("lists each skill with its stored switch, and reads every skill as on when the settings cannot be read", async () => {
    fakeBridge
      .answer("get_installed_skills", [record({ id: "a", path: "/h/.openclaw/skills/a" }), record({ id: "b", path: "/h/.openclaw/skills/b" })])
      .answer("get_global_skills_config", { entries: { b: { enabled: false, api_key: "", env: {} } } });
    expect((await skillsService.listInstalled()).map((s) => [s.id, s.status])).toEqual([["a", "enabled"], ["b", "disabled"]]);
    fakeBridge.fail("get_global_skills_config", "解析配置文件失败: parse error");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect((await skillsService.listInstalled()).map((s) => s.status)).toEqual(["enabled", "enabled"]);

    fakeBridge.answer("toggle_skill_enabled", false);
    await expect(skillsService.setEnabled("a", false)).resolves.toBe(false);
    expect(fakeBridge.calls.at(-1)?.args).toEqual({ skillId: "a", enabled: false });
    fakeBridge.fail("toggle_skill_enabled", "保存技能开关失败: 配置校验未通过:\ngateway.port: bad");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(skillsService.setEnabled("a", true)).rejects.toThrow("gateway.port: bad");
  });

  it("turns a store failure into one line to act on, keeping the whole text", () => {
    const npm = "获取市场列表失败: npm error code ENOTFOUND\nnpm error network request to https://registry.npmjs.org failed\n    at ClientRequest.<anonymous>";
    const cases: [string, string][] = [
      [npm, "offline"],
      ["获取市场列表超时（15秒）。请检查网络连接或稍后重试", "timeout"],
      ["clawhub 未安装。请先安装: npm install -g clawhub", "missing"],
      ["获取市场列表失败: Error: EACCES: permission denied, open '/x'", "permission"],
      ["获取市场列表失败: connect ECONNREFUSED 127.0.0.1:9", "unreachable"],
      ["获取市场列表失败: something odd\n  at line 2", "other"],
      // The registry answered: a name it does not know is no network failure.
      ["npm error code E404\nnpm error 404 Not Found - GET https://registry.npmjs.org/nope", "other"],
    ];
    for (const [text, kind] of cases) expect(storeFailure(text).kind, text).toBe(kind);
    expect(storeFailure(npm).details).toBe(npm);
    expect(storeFailure("\n  first real line  \nsecond").firstLine).toBe("first real line");
  });

  it("filters by category and by search over name and untranslated description", () => {
    const own = convertBackendSkill(record({ name: "Alpha", description: "Writes NOTES", path: "/h/.openclaw/skills/a" }));
    const ws = convertBackendSkill(record({ name: "Beta", path: "/h/.openclaw/workspace/skills/b" }));
    expect([own, ws].filter((s) => matchesCategory(s, "workspace")).map((s) => s.displayName)).toEqual(["Beta"]);
    expect([own, ws].filter((s) => matchesCategory(s, "built-in")).map((s) => s.displayName)).toEqual(["Alpha"]);
    const off = { ...ws, status: "disabled" as const };
    expect([own, off].filter((s) => matchesCategory(s, "installed")).map((s) => s.displayName)).toEqual(["Alpha"]);
    expect(matchesSearch(own, "notes")).toBe(true);
    expect(matchesSearch(ws, "notes")).toBe(false);
    expect(matchesSearch(ws, "")).toBe(true);
  });

  it("reduces a typed install command to the skill's name", () => {
    const cases: [string, string][] = [
      ["clawhub install gog --force", "gog"],
      ["  gog --tag latest ", "gog"],
      ["github:owner/repo", "github:owner/repo"],
      ["   ", ""],
    ];
    for (const [text, want] of cases) expect(normaliseInstallCommand(text)).toBe(want);
  });

  it("passes force only when asked and tells refusals worth asking about", async () => {
    fakeBridge.answer("install_skill", "技能 gog 安装成功");
    await skillsService.install("gog");
    await skillsService.install("gog", true);
    expect(fakeBridge.calls.map((c) => c.args)).toEqual([{ skillName: "gog" }, { skillName: "gog", force: true }]);
    expect(needsConfirmation("安装失败: 技能可能存在安全风险。请检查技能来源后重试")).toBe(true);
    expect(needsConfirmation("安装失败: ✖ Already installed: /x (use --force)")).toBe(true);
    expect(needsConfirmation("安装失败: Skill not found")).toBe(false);
  });
});

describe("translation", () => {
  it("tells Chinese and plain English apart", () => {
    expect(detectLanguage("中文描述")).toBe("zh");
    expect(detectLanguage("12, 3.")).toBe("en");
    expect(detectLanguage("café")).toBe("unknown");
    expect(detectLanguage("a + b")).toBe("unknown");
  });

  it("keeps entries for exactly less than seven days", () => {
    const now = 1_000_000_000_000;
    const cache = { dead: { text: "x", timestamp: now - CACHE_LIFE_MS }, alive: { text: "y", timestamp: now - CACHE_LIFE_MS + 1 } };
    expect(Object.keys(liveEntries(cache, now))).toEqual(["alive"]);
  });

  it("keeps good translations, and neither keeps nor counts empty or failed ones", async () => {
    const answers = ["你好", "", "boom"];
    vi.stubGlobal("fetch", vi.fn(async () => {
      const next = answers.shift();
      if (next === "boom") return new Response("", { status: 500 });
      return new Response(JSON.stringify({ responseStatus: 200, responseData: { translatedText: next } }), { status: 200 });
    }));
    expect(await translateText("hello")).toBe("你好");
    await expect(translateText("empty")).rejects.toThrow("翻译服务暂时不可用");
    const cached = JSON.parse(localStorage.getItem(CACHE_KEY) ?? "{}") as Record<string, unknown>;
    expect(Object.keys(cached)).toEqual(["en-zh:hello"]);
    expect(await translateText("hello")).toBe("你好");

    answers.splice(0, answers.length, "一", "boom", "三");
    const progress: [number, number][] = [];
    const pauses: number[] = [];
    const out = await translateBatch(["one", "two", "three"], {}, (d, t) => progress.push([d, t]), async (ms) => {
      pauses.push(ms);
    });
    expect(out).toEqual(["一", null, "三"]);
    expect(progress).toEqual([[1, 3], [3, 3]]);
    expect(pauses).toEqual([500]);
  });
});
