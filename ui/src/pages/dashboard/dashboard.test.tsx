import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import type { EnvironmentStatus, ServiceStatus } from "@/lib/commands";
import { flush, gatewayStatus, resetToasts, toastTexts } from "./page-test-setup";
import { DashboardPage } from "./DashboardPage";
import { LOG_POLL_MS, STATUS_POLL_MS } from "./useDashboard";
import { formatCpu, formatMemory, formatPid, formatPort, formatUptime, lineNumber, lineTone, readableLine } from "./format";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const READY: EnvironmentStatus = {
  node_installed: true,
  node_version: "v24.1.0",
  node_version_ok: true,
  openclaw_installed: true,
  openclaw_version: "OpenClaw 2026.3.13 (61d171a)",
  config_dir_exists: true,
  ready: true,
  os: "linux",
};
const STOPPED = gatewayStatus();
const RUNNING: ServiceStatus = { ...STOPPED, running: true, pid: 4242, uptime_seconds: 3725, memory_mb: 153.6, cpu_percent: 1.5 };



function renderDashboard(env: EnvironmentStatus | null = READY, refresh = vi.fn(async () => {})) {
  render(<DashboardPage envStatus={env} onSetupComplete={refresh} />);
  return refresh;
}


beforeEach(() => {
  fakeBridge.answer("get_service_status", STOPPED).answer("get_logs", []).answer("check_environment", READY);
});

describe("dashboard figures", () => {
  const t = i18n.t.bind(i18n);

  it("writes uptime in hours and minutes, never seconds", () => {
    const cases: [number | null, string][] = [
      [null, "--"],
      [0, "--"],
      [59, "0 分钟"],
      [61, "1 分钟"],
      [3_600, "1 小时 0 分钟"],
      [3_725, "1 小时 2 分钟"],
      [90_061, "25 小时 1 分钟"],
    ];
    for (const [seconds, want] of cases) {
      expect(formatUptime(seconds, t), String(seconds)).toBe(want);
    }
  });

  it("falls back to placeholders for missing figures", () => {
    expect([formatPort(0), formatPort(undefined), formatPort(18790)]).toEqual([18789, 18789, 18790]);
    expect([formatPid(null), formatPid(0), formatPid(77)]).toEqual(["---", "---", "77"]);
    expect([formatMemory(153.6), formatMemory(0), formatMemory(null)]).toEqual(["154", "--", "--"]);
    expect([formatCpu(0), formatCpu(2.25), formatCpu(null)]).toEqual(["0", "2.25", "--"]);
  });

  it("colours a line by the first tone it names, spelled as the case list says", () => {
    const cases: [string, string][] = [
      ["ERROR while reading, info follows", "error"],
      ["[gateway] Error: bind failed", "error"],
      ["WARN low disk", "warn"],
      ["Warning: deprecated", "warn"],
      ["INFO listening", "info"],
      ["ErRoR spelled oddly", "plain"],
      ["plain text", "plain"],
    ];
    for (const [line, tone] of cases) {
      expect(lineTone(line), line).toBe(tone);
    }
    expect([lineNumber(0), lineNumber(8), lineNumber(9), lineNumber(99)]).toEqual(["01", "09", "10", "100"]);
  });

  it("shows log lines without the terminal colour codes the gateway writes", () => {
    const raw = "\u001b[90m2026-12-16T00:14:28.801+00:00\u001b[39m \u001b[35m[canvas]\u001b[39m \u001b[36mhost mounted\u001b[39m";
    expect(readableLine(raw)).toBe("2026-12-16T00:14:28.801+00:00 [canvas] host mounted");
    expect(readableLine("\u001b[1;31mERROR\u001b[0m boom")).toBe("ERROR boom");
    expect(readableLine("plain [x] text")).toBe("plain [x] text");
  });
});

describe("DashboardPage views", () => {
  it("shows the loader until the first status answer, then the cards and the console", async () => {
    let answer!: (s: ServiceStatus) => void;
    fakeBridge.hold("get_service_status", new Promise((resolve) => (answer = resolve)));
    renderDashboard();
    expect(screen.getByTestId("page-loader").textContent).toContain("加载运行状态...");
    await act(async () => answer(RUNNING));
    expect(screen.queryByTestId("page-loader")).toBeNull();
    expect(screen.getByTestId("service-state").dataset.state).toBe("running");
    expect(screen.getByTestId("tile-pid-value").textContent).toBe("4242");
    expect(screen.getByTestId("tile-memory-value").textContent).toBe("154");
    expect(screen.getByTestId("tile-uptime-value").textContent).toBe("1 小时 2 分钟");
    expect(screen.getByTestId("tile-cpu").textContent).toBe("CPU1.5%");
    expect(screen.getByTestId("quick-actions")).toBeTruthy();
    expect(screen.getByTestId("engine-console")).toBeTruthy();
    expect(screen.getByTestId("action-stop")).toBeTruthy();
  });

  it("shows only the wizard while the environment is not ready", async () => {
    renderDashboard({ ...READY, openclaw_installed: false, ready: false });
    await flush();
    expect(screen.getByTestId("setup-wizard")).toBeTruthy();
    expect(screen.queryByTestId("service-status-card")).toBeNull();
    expect(screen.queryByTestId("engine-console")).toBeNull();
  });

  it("holds the first action as a placeholder until the environment is known", async () => {
    renderDashboard(null);
    await flush();
    expect(screen.getByTestId("action-checking").textContent).toContain("检测中...");
    expect(screen.queryByTestId("action-start")).toBeNull();
    expect((screen.getByTestId("action-restart") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByTestId("action-diagnose") as HTMLButtonElement).disabled).toBe(true);
  });

  it("outside the desktop shell shows the stopped content at once and calls nothing", async () => {
    fakeBridge.desktop = false;
    renderDashboard();
    await flush(10_000);
    expect(screen.getByTestId("service-state").dataset.state).toBe("stopped");
    expect(screen.getByTestId("tile-port-value").textContent).toBe("18789");
    // Five tiles in order; the processor's share, unknown here, reads "--" with its unit.
    expect([...screen.getByTestId("service-status-card").querySelectorAll("[data-testid^=tile-]:not([data-testid$=-value])")].map((e) => e.getAttribute("data-testid"))).toEqual(
      ["tile-port", "tile-pid", "tile-cpu", "tile-memory", "tile-uptime"],
    );
    expect(screen.getByTestId("tile-cpu").textContent).toBe("CPU--%");
    fireEvent.click(screen.getByTestId("action-start"));
    await flush(5_000);
    expect(fakeBridge.calls).toEqual([]);
  });
});

describe("DashboardPage polling", () => {
  it("fetches at once, then status every 3 s and logs every 2 s; auto-refresh off stops only the logs", async () => {
    renderDashboard();
    await flush();
    expect(fakeBridge.count("get_service_status")).toBe(1);
    expect(fakeBridge.calls.find((c) => c.name === "get_logs")?.args).toEqual({ lines: 50 });
    await flush(6_000);
    expect(fakeBridge.count("get_service_status")).toBe(1 + 6_000 / STATUS_POLL_MS);
    expect(fakeBridge.count("get_logs")).toBe(1 + 6_000 / LOG_POLL_MS);

    fireEvent.click(screen.getByTestId("console-header"));
    fireEvent.click(screen.getByTestId("console-auto-refresh"));
    await flush();
    // Turning it off fetches both once more.
    const [status, logs] = [fakeBridge.count("get_service_status"), fakeBridge.count("get_logs")];
    await flush(6_000);
    expect(fakeBridge.count("get_logs")).toBe(logs);
    expect(fakeBridge.count("get_service_status")).toBe(status + 2);
    expect(screen.getByTestId("engine-console").dataset.open).toBe("true");
  });

  it("keeps the last good values when a poll fails", async () => {
    fakeBridge.answer("get_service_status", RUNNING).answer("get_logs", ["INFO one", "WARN two"]);
    renderDashboard();
    await flush();
    fakeBridge.fail("get_service_status", "boom").fail("get_logs", "boom");
    await flush(STATUS_POLL_MS);
    expect(screen.getByTestId("service-state").dataset.state).toBe("running");
    expect(screen.getByTestId("console-line-count").textContent).toBe("2 行");
    expect(toastTexts()).toEqual([]);
  });

  it("stops both timers when the page goes", async () => {
    renderDashboard();
    await flush();
    cleanup();
    const before = fakeBridge.calls.length;
    await flush(20_000);
    expect(fakeBridge.calls.length).toBe(before);
  });
});

describe("DashboardPage console", () => {
  it("shows the empty state, then numbered lines in their colours; clicks on its controls do not fold it", async () => {
    renderDashboard();
    await flush();
    expect(screen.getByTestId("console-line-count").textContent).toBe("0 行");
    fireEvent.click(screen.getByTestId("console-header"));
    expect(screen.getByTestId("console-empty")).toBeTruthy();

    fakeBridge.answer("get_logs", ["[gateway] INFO listening", "ERROR and info", "plain"]);
    fireEvent.click(screen.getByTestId("console-refresh"));
    await flush();
    expect(screen.getByTestId("engine-console").dataset.open).toBe("true");
    const lines = screen.getAllByTestId("console-line");
    expect(lines.map((l) => l.dataset.tone)).toEqual(["info", "error", "plain"]);
    expect(lines[0].textContent).toBe("01[gateway] INFO listening");
    expect(screen.getByTestId("console-line-count").textContent).toBe("3 行");
  });
});

describe("DashboardPage actions", () => {
  it("starts the gateway, waits 1.5 s, then reads status and logs again", async () => {
    fakeBridge.answer("start_service", "服务已启动，PID: 4242");
    renderDashboard();
    await flush();
    fireEvent.click(screen.getByTestId("action-start"));
    await flush();
    expect((screen.getByTestId("action-restart") as HTMLButtonElement).disabled).toBe(true);
    const polls = fakeBridge.count("get_service_status");
    fakeBridge.answer("get_service_status", RUNNING);
    await flush(1_499);
    expect(fakeBridge.count("get_service_status")).toBe(polls);
    await flush(1);
    expect(fakeBridge.count("get_service_status")).toBe(polls + 1);
    expect(screen.getByTestId("action-stop")).toBeTruthy();
    expect((screen.getByTestId("action-restart") as HTMLButtonElement).disabled).toBe(false);
    expect(toastTexts()).toEqual([]);
    // Status and the start went through ApiClient, logged; the log lines did not.
    expect(fakeBridge.logged).toContain("start_service");
    expect(fakeBridge.logged.filter((n) => n === "get_service_status")).toHaveLength(fakeBridge.count("get_service_status"));
    expect(fakeBridge.logged).not.toContain("get_logs");
  });

  it("shows the back end's answer when a start or restart succeeded but the gateway is still starting", async () => {
    const starting = "服务仍在启动中：60 秒内端口 18789 尚未开始监听，网关进程 (PID: 77) 仍在运行；开始监听后状态将显示为运行中";
    const cases: [string, ServiceStatus, string][] = [
      ["start_service", STOPPED, "action-start"],
      ["restart_service", RUNNING, "action-restart"],
    ];
    for (const [command, before, button] of cases) {
      fakeBridge.reset();
      resetToasts();
      fakeBridge.answer("get_service_status", before).answer("get_logs", []).answer(command, starting);
      renderDashboard();
      await flush();
      fireEvent.click(screen.getByTestId(button));
      fakeBridge.answer("get_service_status", STOPPED);
      await flush(2_000);
      expect(toastTexts(), command).toEqual([`info:${starting}`]);
      // Once it listens, the status poll shows it running.
      fakeBridge.answer("get_service_status", RUNNING);
      await flush(STATUS_POLL_MS);
      expect(screen.getByTestId("action-stop"), command).toBeTruthy();
      cleanup();
    }
  });

  it("shows a failed start, stop or restart to the user with the back end's text", async () => {
    const cases: [string, ServiceStatus, string, string][] = [
      ["start_service", STOPPED, "action-start", "启动失败: 启动前检查失败: 端口 18789 已被其他程序占用"],
      ["stop_service", RUNNING, "action-stop", "停止失败: 停止服务失败"],
      ["restart_service", RUNNING, "action-restart", "重启失败: 服务启动超时"],
    ];
    for (const [command, status, button, want] of cases) {
      fakeBridge.reset();
      resetToasts();
      fakeBridge.answer("get_service_status", status).answer("get_logs", []).fail(command, want.split(": ").slice(1).join(": "));
      renderDashboard();
      await flush();
      fireEvent.click(screen.getByTestId(button));
      await flush();
      expect(toastTexts(), command).toEqual([`error:${want}`]);
      expect((screen.getByTestId("action-diagnose") as HTMLButtonElement).disabled, command).toBe(false);
      cleanup();
    }
  });

  it("lists the diagnosis checks with their verdicts and suggestions", async () => {
    fakeBridge.answer("run_doctor", [
      { name: "OpenClaw 安装", passed: true, message: "OpenClaw 已安装", suggestion: null },
      { name: "环境变量", passed: false, message: "环境变量文件不存在", suggestion: "请配置 AI API Key" },
      { name: "OpenClaw Doctor", passed: true, message: "Doctor complete.\nNo issues", suggestion: null },
    ]);
    renderDashboard();
    await flush();
    fireEvent.click(screen.getByTestId("action-diagnose"));
    await flush();
    const dialog = screen.getByTestId("doctor-results");
    const checks = within(dialog).getAllByTestId("doctor-check");
    expect(checks.map((c) => [c.querySelector("[data-testid=doctor-check-name]")?.textContent, c.dataset.passed])).toEqual([
      ["OpenClaw 安装", "true"],
      ["环境变量", "false"],
      ["OpenClaw Doctor", "true"],
    ]);
    expect(within(checks[1]).getByTestId("doctor-check-suggestion").textContent).toBe("建议: 请配置 AI API Key");
    expect(within(dialog).getByTestId("doctor-summary").textContent).toBe("1 项检查未通过");
    expect(checks[2].textContent).toContain("No issues");
  });

  it("gives the focus back to the diagnose button when the results close", async () => {
    fakeBridge.answer("run_doctor", [{ name: "Node.js", passed: true, message: "v24", suggestion: null }]);
    renderDashboard();
    await flush();
    const button = screen.getByTestId("action-diagnose");
    fireEvent.click(button);
    await flush();
    expect(screen.getByTestId("doctor-results")).toBeTruthy();
    fireEvent.keyDown(screen.getByTestId("doctor-results"), { key: "Escape" });
    await flush();
    expect(screen.queryByTestId("doctor-results")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("wizard completion asks the frame to check again and reads status and logs at once", async () => {
    const refresh = renderDashboard({ ...READY, ready: false, openclaw_installed: false });
    await flush();
    expect(screen.getByTestId("setup-wizard")).toBeTruthy();
    await flush(1_000);
    // The wizard's scan found a ready environment and completed at once.
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(fakeBridge.count("get_service_status")).toBeGreaterThanOrEqual(2);
  });
});
