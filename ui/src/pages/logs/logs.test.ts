import { describe, expect, it } from "vitest";
import type { UiLogEntry } from "@/lib/logger";
import { argsLine, exportFileName, exportText, modulesOf, shownEntries } from "./log-lines";

const at = new Date(2026, 11, 16, 9, 5, 7, 42);
const entry = (id: number, level: UiLogEntry["level"], module: string, message: string, args: unknown[] = []): UiLogEntry => ({
  id,
  timestamp: at,
  level,
  module,
  message,
  args,
});

const entries = [
  entry(1, "info", "App", "启动"),
  entry(2, "error", "Service", "失败", [{ code: 1 }, "x"]),
  entry(3, "warn", "App", "慢"),
  entry(4, "debug", "Config", "读取"),
];

describe("the logs page", () => {
  it("filters by level and module together, and offers the modules in order of first appearance", () => {
    expect(shownEntries(entries, "all", "all").map((e) => e.id)).toEqual([1, 2, 3, 4]);
    expect(shownEntries(entries, "all", "App").map((e) => e.id)).toEqual([1, 3]);
    expect(shownEntries(entries, "warn", "App").map((e) => e.id)).toEqual([3]);
    expect(shownEntries(entries, "error", "App")).toEqual([]);
    expect(modulesOf(entries)).toEqual(["App", "Service", "Config"]);
    expect(shownEntries([], "all", "App")).toEqual([]);
  });

  it("exports one line per shown entry, arguments as one compact JSON list, no line end after the last", () => {
    expect(exportText(shownEntries(entries, "all", "all").slice(0, 2), "zh-CN")).toBe(
      '[09:05:07] [INFO] [App] 启动\n[09:05:07] [ERROR] [Service] 失败 [{"code":1},"x"]',
    );
    expect(exportText([], "zh-CN")).toBe("");
  });

  it("shows arguments as indented JSON and text, or nothing when they cannot be converted", () => {
    expect(argsLine([{ a: 1 }, 2, "s"])).toBe('{\n  "a": 1\n} 2 s');
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(argsLine([loop])).toBeNull();
  });

  it("names the export by the UTC date", () => {
    expect(exportFileName(new Date("2026-12-16T23:30:00Z"))).toBe("tarnwick-logs-2026-12-16.txt");
    expect(exportFileName(new Date("2026-12-17T00:10:00+08:00"))).toBe("tarnwick-logs-2026-12-16.txt");
  });
});
