import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import TestingPage from "./TestingPage";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => {
  fakeBridge.reset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(cleanup);

describe("testing page", { timeout: 30000 }, () => {
  it("counts the passed checks of each category and lists every check with a failed one's suggestion", async () => {
    fakeBridge.answer("run_system_diagnostics", [
      { id: "openclaw", name: "OpenClaw 安装", passed: true, message: "OpenClaw 已安装", suggestion: null, category: "core" },
      { id: "api_keys", name: "环境变量", passed: false, message: "环境变量文件不存在", suggestion: "请配置 AI API Key", category: "ai" },
      { id: "node", name: "Node.js", passed: false, message: "未安装", suggestion: null, category: "core" },
      { id: "doctor", name: "OpenClaw Doctor", passed: true, message: "Doctor complete.", suggestion: null, category: "network" },
      { id: "other", name: "其他", passed: true, message: "listed, counted nowhere", suggestion: null, category: "misc" },
    ]);
    render(<TestingPage />);
    expect(screen.getByTestId("testing-empty")).toBeTruthy();
    fireEvent.click(screen.getByTestId("testing-run"));
    await waitFor(() => expect(screen.getAllByTestId("testing-result")).toHaveLength(5));
    const counters = ["core", "network", "ai"].map((c) => screen.getByTestId(`testing-counter-${c}`).textContent);
    expect(counters).toEqual(["核心链路1 / 项正常", "通信质量1 / 项正常", "推理节点0 / 项正常"]);
    expect(screen.getAllByTestId("testing-result").map((r) => r.getAttribute("data-passed"))).toEqual(["true", "false", "false", "true", "true"]);
    expect(screen.getAllByTestId("testing-suggestion").map((s) => s.textContent)).toEqual(["专家修复建议请配置 AI API Key"]);
    // What the doctor printed stays as it was, in a monospace block.
    const message = screen.getAllByTestId("testing-message")[1];
    expect(message.tagName).toBe("PRE");
    expect(message.className).toContain("font-mono");
  });

  it("shows the doctor's findings, the serious first with their fixes, and its output folded away", async () => {
    fakeBridge.answer("run_system_diagnostics", [
      {
        id: "doctor",
        name: "OpenClaw Doctor",
        passed: false,
        message: "██░▄▄\n┌  OpenClaw doctor\n◇  Gateway ──╮\n│  x  │",
        suggestion: null,
        report: {
          findings: [
            { title: "Plugins", text: "Loaded: 7", fix: null, level: "info" },
            { title: "Gateway", text: "gateway.mode is unset.", fix: "Fix: openclaw config set gateway.mode local", level: "warning" },
            { title: "State integrity", text: "- CRITICAL: state directory missing", fix: null, level: "critical" },
          ],
          notes: ['Run "openclaw doctor --fix" to apply changes.'],
          plain: "OpenClaw doctor\nGateway\nx",
        },
      },
    ]);
    render(<TestingPage />);
    fireEvent.click(screen.getByTestId("testing-run"));
    const findings = await screen.findAllByTestId("doctor-finding");
    expect(findings.map((f) => f.getAttribute("data-level"))).toEqual(["critical", "warning", "info"]);
    expect(screen.getByTestId("doctor-fix").textContent).toBe("修复方法Fix: openclaw config set gateway.mode local");
    const raw = screen.getByTestId("doctor-raw");
    expect((raw as HTMLDetailsElement).open).toBe(false);
    expect(raw.textContent).toContain("OpenClaw doctor\nGateway\nx");
    expect(screen.getByTestId("testing-result").textContent).not.toMatch(/[█┌│◇]/);
  });

  it("logs a rejected run and shows the empty panel again", async () => {
    let answer: (v: unknown) => void = () => {};
    fakeBridge.hold("run_system_diagnostics", new Promise((_resolve, reject) => (answer = reject)));
    render(<TestingPage />);
    fireEvent.click(screen.getByTestId("testing-run"));
    await waitFor(() => expect(screen.getByTestId("testing-run").textContent).toBe("正在深度同步诊断..."));
    expect(screen.queryByTestId("testing-empty")).toBeNull();
    answer("Command run_system_diagnostics not found");
    await waitFor(() => expect(screen.getByTestId("testing-empty").textContent).toContain("环境待检"));
    expect(screen.getByTestId("testing-run").textContent).toBe("启动全域诊断");
    expect(vi.mocked(console.error).mock.calls).toEqual([["诊断过程出错:", "Command run_system_diagnostics not found"]]);
  });

  it("shows the same Chinese texts in English", async () => {
    await i18n.changeLanguage("en-US");
    try {
      render(<TestingPage />);
      const page = screen.getByTestId("testing-page").textContent;
      for (const text of ["系统体检中心", "就绪执行全量诊断链路", "启动全域诊断", "环境待检", "系统排障索引", "环境基础设施", "AI 逻辑链路", "分发触点安全"]) {
        expect(page).toContain(text);
      }
    } finally {
      await i18n.changeLanguage("zh-CN");
    }
  });
});
