import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api, Channel, invoke, invokeLogged, isDesktopShell, listen, unlisted } from "./bridge";
import type { BridgeInternals } from "./internals";
import { logStore } from "./logger";

// A stand-in for the shell's bridge object: records calls and answers from a script.
function installShell(answers: Record<string, unknown>) {
  const calls: { cmd: string; args: unknown }[] = [];
  const callbacks = new Map<number, (p: unknown) => void>();
  let next = 1;
  const internals: BridgeInternals = {
    invoke: async (cmd, args) => {
      calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      if (cmd in answers) return answers[cmd];
      throw `Command ${cmd} not found`;
    },
    transformCallback: (fn) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
    deliver: (id, payload) => callbacks.get(id)?.(payload),
    channel: (fn) => {
      callbacks.set(next, fn);
      return next++;
    },
  };
  window.__TARNWICK_INTERNALS__ = internals;
  return { calls, callbacks };
}

describe("bridge", () => {
  beforeEach(() => {
    localStorage.clear();
    logStore.clear();
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    delete window.__TARNWICK_INTERNALS__;
    vi.restoreAllMocks();
  });

  it("outside the shell refuses logged calls without logging anything", async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invokeLogged("get_service_status")).rejects.toThrow("当前不在桌面应用环境中");
    await expect(api.getServiceStatus()).rejects.toThrow("Tarnwick 桌面应用");
    expect(logStore.getAll()).toEqual([]);
  });

  it("logs the call and the answer, or the call and the unchanged error", async () => {
    const { calls } = installShell({ get_service_status: { running: false } });
    expect(isDesktopShell()).toBe(true);
    await expect(api.getServiceStatus()).resolves.toEqual({ running: false });
    await expect(api.getLogs(5)).rejects.toBe("Command get_logs not found");
    expect(calls.map((c) => c.cmd)).toEqual(["get_service_status", "get_logs"]);
    expect(logStore.getAll().map((e) => [e.module, e.level, e.message, e.args])).toEqual([
      ["API", "debug", "📡 调用 API: get_service_status", [{}]],
      ["API", "debug", "✅ API 响应: get_service_status", [{ running: false }]],
      ["API", "debug", "📡 调用 API: get_logs", [{ lines: 5 }]],
      ["API", "error", "❌ API 错误: get_logs", ["Command get_logs not found"]],
    ]);
  });

  it("keeps keys and secrets out of the log", async () => {
    const { calls } = installShell({ save_provider: "Provider moonshot 已保存", get_config: { apiKey: "sk-2" } });
    await api.saveProvider("moonshot", "https://api.example", "sk-secret", "openai-completions", []);
    await api.getConfig();
    expect(calls[0].args).toEqual({
      providerName: "moonshot",
      baseUrl: "https://api.example",
      apiKey: "sk-secret",
      apiType: "openai-completions",
      models: [],
    });
    const logged = JSON.stringify(logStore.getAll());
    expect(logged).not.toContain("sk-secret");
    expect(logged).not.toContain("sk-2");
    expect(logStore.getAll().map((e) => e.message)).toEqual([
      "📡 调用 API: save_provider",
      "✅ API 响应: save_provider",
      "📡 调用 API: get_config",
      "✅ API 响应: get_config",
    ]);
  });

  it("sends an operation the back end does not offer and passes its not-found reply on, logged, keys left out", async () => {
    const { calls } = installShell({});
    await expect(api.getSkillConfig("weather")).rejects.toBe("Command get_skill_config not found");
    await expect(api.setSkillApiKey("weather", "sk-weather")).rejects.toBe("Command set_skill_api_key not found");
    expect(calls).toEqual([
      { cmd: "get_skill_config", args: { skillId: "weather" } },
      { cmd: "set_skill_api_key", args: { skillId: "weather", apiKey: "sk-weather" } },
    ]);
    expect(logStore.getAll().map((e) => [e.level, e.message])).toEqual([
      ["debug", "📡 调用 API: get_skill_config"],
      ["error", "❌ API 错误: get_skill_config"],
      ["debug", "📡 调用 API: set_skill_api_key"],
      ["error", "❌ API 错误: set_skill_api_key"],
    ]);
    expect(JSON.stringify(logStore.getAll())).not.toContain("sk-weather");
  });

  it("sends a listed name and an unlisted one the same way, unlogged, an empty object for no arguments", async () => {
    const { calls } = installShell({ get_service_status: { running: true }, get_tasks: [] });
    expect(await invoke("get_service_status")).toEqual({ running: true });
    expect(await invoke(unlisted("get_tasks"), {})).toEqual([]);
    await expect(invoke(unlisted("check_skill_update"), { skillId: "w" })).rejects.toBe("Command check_skill_update not found");
    expect(calls).toEqual([
      { cmd: "get_service_status", args: {} },
      { cmd: "get_tasks", args: {} },
      { cmd: "check_skill_update", args: { skillId: "w" } },
    ]);
    expect(logStore.getAll()).toEqual([]);
  });

  it("listens with a target and unlistens by the answered id", async () => {
    const { calls, callbacks } = installShell({ "plugin:event|listen": 41, "plugin:event|unlisten": null });
    const heard: unknown[] = [];
    const stop = await listen<{ content: string }>("chat-token", (e) => heard.push(e.payload.content), {
      target: "main",
    });
    expect(calls[0]).toEqual({
      cmd: "plugin:event|listen",
      args: { event: "chat-token", target: { kind: "AnyLabel", label: "main" }, handler: 1 },
    });
    callbacks.get(1)?.({ event: "chat-token", id: 41, payload: { content: "你好" } });
    expect(heard).toEqual(["你好"]);
    stop();
    await Promise.resolve();
    expect(calls[1]).toEqual({ cmd: "plugin:event|unlisten", args: { event: "chat-token", eventId: 41 } });
    expect(callbacks.has(1)).toBe(false);
  });

  it("sends a channel as its id and hands its messages to onmessage", async () => {
    const { calls, callbacks } = installShell({ "plugin:updater|download_and_install": null });
    const got: unknown[] = [];
    const channel = new Channel<{ event: string }>((m) => got.push(m.event));
    await invokeLogged("plugin:updater|download_and_install", { onEvent: channel, rid: 3 });
    expect(calls[0].args).toEqual({ onEvent: { __channel__: channel.id }, rid: 3 });
    callbacks.get(channel.id)?.({ event: "Started" });
    expect(got).toEqual(["Started"]);
  });
});
