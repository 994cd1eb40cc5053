import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useServiceStatusStore } from "@/stores/service-status";
import { useUiStore } from "@/stores/ui-store";
import { fakeBridge } from "@/lib/fake-bridge";
import { MANAGER_UPDATE_EVERY_MS, runStartupSequence, STATUS_POLL_MS, type StartupSinks } from "./startup";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const initialUi = useUiStore.getState();
const initialStatus = useServiceStatusStore.getState();
const STATUS = { running: false, pid: null, port: 18789, uptime_seconds: null, memory_mb: null, cpu_percent: null, latency_ms: null, active_sessions: 0 };
const ENV = { node_installed: true, node_version: "v24.0.0", node_version_ok: true, openclaw_installed: true, openclaw_version: "2026.3.13", config_dir_exists: true, ready: true, os: "linux" };

function recordingSinks() {
  const events: string[] = [];
  const sinks: StartupSinks = {
    setServiceStatus: (s) => events.push(`status:${s.running}`),
    setEnvironmentStatus: (e) => events.push(`env:${e.os}`),
    setVersion: (v) => events.push(`version:${v}`),
    setReady: () => events.push("ready"),
  };
  return { events, sinks };
}

function scriptHealthyBackend() {
  fakeBridge
    .answer("get_service_status", STATUS)
    .answer("plugin:updater|check", null)
    .answer("check_openclaw_update", { update_available: false, current_version: "2026.3.13", latest_version: "2026.3.13", error: null })
    .answer("check_app_update", { update_available: false, latest_version: "1.0.1", description: "", release_date: "" })
    .answer("plugin:app|version", "1.0.2")
    .answer("check_environment", ENV);
}

/** Lets every settled promise chain run. */
async function settle() {
  for (let i = 0; i < 20; i++) {
    await Promise.resolve();
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  fakeBridge.reset();
  useUiStore.setState(initialUi, true);
  useServiceStatusStore.setState(initialStatus, true);
  for (const level of ["log", "debug", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up sequence", () => {
  it("runs its steps in order and sets ready last", async () => {
    scriptHealthyBackend();
    const { events, sinks } = recordingSinks();
    const stop = runStartupSequence(sinks);
    await settle();
    stop();
    const names = fakeBridge.names();
    expect(names[0]).toBe("get_service_status");
    // The update checks go one after another, beside the frame's own steps.
    expect(names.filter((n) => n.includes("update"))).toEqual(["plugin:updater|check", "check_openclaw_update", "check_app_update"]);
    expect(names.filter((n) => !n.includes("update"))).toEqual(["get_service_status", "plugin:app|version", "check_environment"]);
    expect(events).toEqual(["status:false", "version:1.0.2", "env:linux", "ready"]);
  });

  it("sets ready while an update check still waits for its server", async () => {
    scriptHealthyBackend();
    fakeBridge.hold("check_openclaw_update", new Promise(() => {}));
    const { events, sinks } = recordingSinks();
    const stop = runStartupSequence(sinks);
    await settle();
    stop();
    expect(events).toEqual(["status:false", "version:1.0.2", "env:linux", "ready"]);
    expect(fakeBridge.count("check_app_update")).toBe(0);
  });

  it("ends early when the first status call fails", async () => {
    fakeBridge.fail("get_service_status", "bridge gone");
    const { events, sinks } = recordingSinks();
    const stop = runStartupSequence(sinks);
    await settle();
    expect(fakeBridge.names()).toEqual(["get_service_status"]);
    expect(events).toEqual(["ready"]);
    expect(console.error).toHaveBeenCalledWith("初始化失败:", "bridge gone");
    // The timers were started before the first call and keep running.
    vi.advanceTimersByTime(STATUS_POLL_MS);
    expect(fakeBridge.count("get_service_status")).toBe(2);
    stop();
  });

  it("outside the desktop shell sets ready and calls nothing, now or later", async () => {
    fakeBridge.desktop = false;
    const { events, sinks } = recordingSinks();
    runStartupSequence(sinks);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fakeBridge.calls).toEqual([]);
    expect(events).toEqual(["ready"]);
  });

  it("every later step fails alone and the sequence goes on", async () => {
    fakeBridge
      .answer("get_service_status", STATUS)
      .fail("plugin:updater|check", "no endpoints configured")
      .fail("check_openclaw_update", "npm down")
      .fail("check_app_update", "x")
      .fail("plugin:app|version", "y")
      .fail("check_environment", "z");
    const { events, sinks } = recordingSinks();
    const stop = runStartupSequence(sinks);
    await settle();
    stop();
    expect(fakeBridge.calls).toHaveLength(6);
    expect(events).toEqual(["status:false", "ready"]);
    expect(console.debug).toHaveBeenCalledWith("获取版本号失败");
    expect(console.warn).toHaveBeenCalledWith("[App更新] 核心自更新检查失败:", "npm down");
    expect(console.warn).toHaveBeenCalledWith("检查系统环境失败:", "z");
  });

  it("stores the update notices it finds, with 未知 for missing versions", async () => {
    scriptHealthyBackend();
    fakeBridge
      .answer("check_openclaw_update", { update_available: true, current_version: null, latest_version: "2026.4.1", error: null })
      .answer("plugin:updater|check", { rid: 1, version: "1.1.0", date: null, body: "notes" });
    const stop = runStartupSequence(recordingSinks().sinks);
    await settle();
    stop();
    const ui = useUiStore.getState();
    expect(ui.updateInfo).toEqual({ update_available: true, current_version: "未知", latest_version: "2026.4.1", type: "core" });
    expect(ui.showUpdateBanner).toBe(true);
    expect(ui.appUpdateInfo).toEqual({ update_available: true, latest_version: "1.1.0", release_date: "", release_notes: "notes" });
    // A notice from the updater was there before step 6 ran, but step 6 looks at the state when the run began.
    expect(fakeBridge.count("check_app_update")).toBe(1);
  });

  it("skips the back end's manager check when a notice was stored before the run began", async () => {
    scriptHealthyBackend();
    useUiStore.getState().setAppUpdateInfo({ update_available: true, latest_version: "9", release_date: "", release_notes: "" });
    const stop = runStartupSequence(recordingSinks().sinks);
    await settle();
    stop();
    expect(fakeBridge.count("check_app_update")).toBe(0);
  });

  it("polls the status every 5 s, checks for a manager update after 1 s and every 720 min, until stopped", async () => {
    scriptHealthyBackend();
    fakeBridge.answer("check_app_update", { update_available: true, latest_version: "", description: "d", release_date: "2026-03-14" });
    const stop = runStartupSequence(recordingSinks().sinks);
    await settle();
    const startup = { status: fakeBridge.count("get_service_status"), app: fakeBridge.count("check_app_update") };

    await vi.advanceTimersByTimeAsync(1_000);
    expect(fakeBridge.count("check_app_update")).toBe(startup.app + 1);
    expect(useUiStore.getState().appUpdateInfo).toEqual({
      update_available: true,
      latest_version: "未知",
      release_date: "2026-03-14",
      release_notes: "d",
    });
    await vi.advanceTimersByTimeAsync(14_000);
    expect(fakeBridge.count("get_service_status")).toBe(startup.status + 3);
    await vi.advanceTimersByTimeAsync(MANAGER_UPDATE_EVERY_MS - 15_000);
    expect(fakeBridge.count("check_app_update")).toBe(startup.app + 2);

    stop();
    const before = fakeBridge.calls.length;
    await vi.advanceTimersByTimeAsync(MANAGER_UPDATE_EVERY_MS * 2);
    expect(fakeBridge.calls.length).toBe(before);
  });

  it("polls into the status store, and a failed poll keeps the last status", async () => {
    scriptHealthyBackend();
    const stop = runStartupSequence(recordingSinks().sinks);
    await settle();
    fakeBridge.answer("get_service_status", { ...STATUS, running: true });
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    expect(useServiceStatusStore.getState().status?.running).toBe(true);
    fakeBridge.fail("get_service_status", "gone");
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS);
    stop();
    expect(useServiceStatusStore.getState().status?.running).toBe(true);
    expect(console.debug).toHaveBeenCalledWith("服务状态轮询失败");
  });
});
