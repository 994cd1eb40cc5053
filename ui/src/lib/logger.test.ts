import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLogger, formatClock, logStore, LogStore, setLogLevel } from "./logger";

describe("front-end log", () => {
  beforeEach(() => {
    localStorage.clear();
    logStore.clear();
  });
  afterEach(() => vi.restoreAllMocks());

  it("drops messages below the stored level from the console and the store", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem("LOG_LEVEL", "warn");
    const logger = createLogger("Service");
    logger.debug("d");
    logger.info("i");
    logger.warn("w", { port: 18789 });
    expect(log).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(logStore.getAll().map((e) => [e.level, e.module, e.message, e.args])).toEqual([
      ["warn", "Service", "w", [{ port: 18789 }]],
    ]);
  });

  it("treats a stored text that is no level as debug, without correcting it", () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    localStorage.setItem("LOG_LEVEL", "verbose");
    createLogger("AI").debug("seen");
    expect(logStore.getAll()).toHaveLength(1);
    expect(localStorage.getItem("LOG_LEVEL")).toBe("verbose");
  });

  it("prints the time, the coloured module tag and the level style", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    createLogger("API").apiError("get_config", "boom");
    const [format, ...rest] = error.mock.calls[0];
    expect(format).toMatch(/^%c\d{2}:\d{2}:\d{2}\.\d{3} %c\[API\]%c %c❌ API 错误: get_config$/);
    expect(rest).toEqual([
      "color: #666",
      "color: #fbbf24; font-weight: bold",
      "",
      "color: #f87171; font-weight: bold",
      "boom",
    ]);
    expect(formatClock(new Date(2026, 0, 1, 14, 5, 9, 42))).toBe("14:05:09.042");
  });

  it("keeps the newest 500 entries and counts ids on across a clear", () => {
    const store = new LogStore();
    const heard = vi.fn();
    store.subscribe(heard);
    const entry = { timestamp: new Date(), level: "info" as const, module: "App", message: "m", args: [] };
    for (let i = 0; i < 501; i++) store.add(entry);
    const all = store.getAll();
    expect(all).toHaveLength(500);
    expect([all[0].id, all[499].id]).toEqual([2, 501]);
    store.clear();
    store.add(entry);
    expect(store.getAll().map((e) => e.id)).toEqual([502]);
    expect(heard).toHaveBeenCalledTimes(503);
  });

  it("offers the store and the level setter on the window", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    expect(window.logStore).toBe(logStore);
    window.setLogLevel("nonsense");
    expect(localStorage.getItem("LOG_LEVEL")).toBe("nonsense");
    expect(log).toHaveBeenCalledWith("%c日志级别已设置为: nonsense", "color: #4ade80; font-weight: bold");
    setLogLevel("info");
    expect(localStorage.getItem("LOG_LEVEL")).toBe("info");
  });
});
