import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import i18n from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import type { EnvironmentStatus } from "@/lib/commands";
import { NODEJS_DOWNLOAD_URL } from "@/lib/addresses";
import { flush, toastTexts } from "./page-test-setup";
import { COMPLETE_DELAY_MS, MIN_SCAN_MS, SetupWizard, progressCaptionKey } from "./SetupWizard";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const NO_OPENCLAW: EnvironmentStatus = {
  node_installed: true,
  node_version: "v24.1.0",
  node_version_ok: true,
  openclaw_installed: false,
  openclaw_version: null,
  config_dir_exists: false,
  ready: false,
  os: "linux",
};
const OLD_NODE: EnvironmentStatus = { ...NO_OPENCLAW, node_version: "v18.19.0", node_version_ok: false };
const READY: EnvironmentStatus = { ...NO_OPENCLAW, openclaw_installed: true, openclaw_version: "2026.3.13", ready: true };
const OK = (message: string) => ({ success: true, message, error: null });



const installButton = () => screen.getByTestId("wizard-install") as HTMLButtonElement;
const notice = () => screen.getByTestId("wizard-notice");

/** Renders the wizard and lets its first scan finish. */
async function shown(onComplete = vi.fn()) {
  render(<SetupWizard onComplete={onComplete} />);
  await flush(MIN_SCAN_MS);
  return onComplete;
}

describe("SetupWizard scan", () => {
  it("stays in the scanning state for at least 800 ms, then shows what it found", async () => {
    fakeBridge.answer("check_environment", NO_OPENCLAW);
    render(<SetupWizard onComplete={vi.fn()} />);
    expect(screen.getByTestId("setup-wizard").dataset.state).toBe("scanning");
    await flush(100);
    expect(screen.getByTestId("setup-wizard").dataset.state).toBe("scanning");
    await flush(MIN_SCAN_MS - 100);
    expect(screen.getByTestId("wizard-env-node-value").textContent).toBe("v24.1.0");
    expect(screen.getByTestId("wizard-env-node").dataset.state).toBe("ok");
    expect(screen.getByTestId("wizard-env-openclaw-value").textContent).toBe("等待一键安装");
    expect(screen.getByTestId("wizard-env-openclaw").dataset.state).toBe("waiting");
    expect(screen.getByTestId("wizard-platform").textContent).toBe("操作平台: linux");
    expect(toastTexts()).toEqual(["info:扫描完成：未检测到核心引擎，请先执行安装"]);
  });

  it("a failed scan ends at once with the fallback record and a toast", async () => {
    fakeBridge.fail("check_environment", "no");
    render(<SetupWizard onComplete={vi.fn()} />);
    await flush();
    expect(screen.getByTestId("wizard-platform").textContent).toBe("操作平台: unknown");
    expect(screen.getByTestId("wizard-env-node-value").textContent).toBe("尚未安装");
    expect(installButton().disabled).toBe(false);
    expect(toastTexts()).toEqual(["error:环境检查失败，请检查网络或权限"]);
  });

  it("completes without a click when the environment is ready", async () => {
    fakeBridge.answer("check_environment", READY);
    const onComplete = await shown();
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(toastTexts()).toEqual(["success:环境扫描成功，核心引擎已准备就绪"]);
  });

  it("reads 正在扫描环境... on the install button while scanning in both languages, and the re-scan button's own text", async () => {
    for (const [language, rescan] of [
      ["zh-CN", "正在扫描..."],
      ["en-US", "Scanning..."],
    ]) {
      await act(async () => {
        await i18n.changeLanguage(language);
      });
      fakeBridge.answer("check_environment", NO_OPENCLAW);
      render(<SetupWizard onComplete={vi.fn()} />);
      await flush(MIN_SCAN_MS);
      fireEvent.click(screen.getByTestId("wizard-rescan"));
      await flush();
      expect(installButton().textContent, language).toBe("正在扫描环境...");
      expect(screen.getByTestId("wizard-rescan").textContent, language).toBe(rescan);
      expect(installButton().disabled).toBe(true);
      // A click while scanning does nothing.
      fireEvent.click(installButton());
      await flush(MIN_SCAN_MS);
      expect(fakeBridge.count("install_openclaw")).toBe(0);
      cleanup();
    }
  });
});

describe("SetupWizard install", () => {
  it("with Node.js ready installs OpenClaw and its configuration, shows the banner, completes 2 s later", async () => {
    let answerInstall!: (v: unknown) => void;
    fakeBridge
      .answer("check_environment", NO_OPENCLAW)
      .hold("install_openclaw", new Promise((resolve) => (answerInstall = resolve)))
      .answer("init_openclaw_config", OK("配置初始化成功！"));
    const onComplete = await shown();
    fireEvent.click(installButton());
    await flush();
    expect(screen.getByTestId("wizard-progress-value").textContent).toBe("15%");
    expect(screen.getByTestId("wizard-progress-caption").textContent).toBe("正在下载并安装核心引擎...");
    expect(installButton().textContent).toBe("正在安装引擎...");
    // Ten seconds of npm at work measure nothing: the value waits for the step's end.
    await flush(10_000);
    expect(screen.getByTestId("wizard-progress-value").textContent).toBe("15%");
    await act(async () => answerInstall(OK("OpenClaw 安装成功！")));
    await flush();
    expect(fakeBridge.names()).toEqual(["check_environment", "install_openclaw", "init_openclaw_config"]);
    expect(screen.getByTestId("wizard-finished").textContent).toContain("安装成功！");
    expect(screen.queryByTestId("wizard-progress")).toBeNull();
    expect(onComplete).not.toHaveBeenCalled();
    await flush(COMPLETE_DELAY_MS);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("reports a failed step by its error, else its message, in the red box", async () => {
    const cases: [unknown, string][] = [
      [{ success: false, message: "OpenClaw 安装失败", error: null }, "OpenClaw 安装失败"],
      [{ success: false, message: "OpenClaw 安装失败", error: "npm ERR! 404" }, "npm ERR! 404"],
      [{ success: false, message: "", error: "" }, "安装过程中发生错误"],
    ];
    for (const [answer, want] of cases) {
      fakeBridge.reset();
      fakeBridge.answer("check_environment", NO_OPENCLAW).answer("install_openclaw", answer);
      await shown();
      fireEvent.click(installButton());
      await flush();
      expect(screen.getByTestId("wizard-notice-text").textContent).toBe(want);
      expect(notice().dataset.tone).toBe("error");
      expect(notice().textContent).toContain("错误");
      expect(installButton().disabled).toBe(false);
      expect(fakeBridge.count("init_openclaw_config")).toBe(0);
      cleanup();
    }
  });

  it("names a cause it knows in one line, in the page's language, with npm's own lines folded and plain", async () => {
    // What npm prints on a machine without a network, coloured as in a terminal.
    const offline =
      "\u001b[31mnpm error\u001b[39m code EAI_AGAIN\nnpm error syscall getaddrinfo\nnpm error errno EAI_AGAIN\n" +
      "npm error request to https://registry.npmjs.org/openclaw failed, reason: getaddrinfo EAI_AGAIN registry.npmjs.org\n" +
      "npm error A complete log of this run can be found in: /home/u/.npm/_logs/2026-01-01T00_00_00_000Z-debug-0.log";
    const refused = "npm error code ECONNREFUSED\nnpm error FetchError: request to http://127.0.0.1:4873/openclaw failed, reason: connect ECONNREFUSED 127.0.0.1:4873";
    const cases: { error: string; language: string; want: string }[] = [
      { error: offline, language: "zh-CN", want: "无法连接 npm 软件源：找不到它的地址，这台电脑可能没有联网。请检查网络连接或代理设置后重试" },
      { error: offline, language: "en-US", want: "The npm registry can't be reached: its address can't be looked up, so this computer may be offline. Check the network connection or the proxy settings, then try again" },
      { error: refused, language: "zh-CN", want: "npm 软件源拒绝了连接或没有回应。请检查网络连接或代理设置后重试" },
    ];
    for (const c of cases) {
      await i18n.changeLanguage(c.language);
      fakeBridge.reset();
      fakeBridge.answer("check_environment", NO_OPENCLAW).answer("install_openclaw", { success: false, message: "OpenClaw 安装失败", error: c.error });
      await shown();
      fireEvent.click(installButton());
      await flush();
      expect(screen.getByTestId("wizard-notice-text").textContent, c.want).toBe(c.want);
      const log = screen.getByTestId("wizard-notice-log");
      expect(log.tagName).toBe("DETAILS");
      expect((log as HTMLDetailsElement).open).toBe(false);
      const shownLog = log.querySelector("pre")!.textContent!;
      expect(shownLog).toContain(c.error === offline ? "npm error code EAI_AGAIN" : "connect ECONNREFUSED");
      expect(shownLog).not.toContain("\u001b");
      expect(notice().textContent).not.toContain("\u001b[31m");
      cleanup();
    }
    await i18n.changeLanguage("zh-CN");
  });

  it("a rejected configuration call shows its text and leaves the buttons usable", async () => {
    fakeBridge
      .answer("check_environment", NO_OPENCLAW)
      .answer("install_openclaw", OK("OpenClaw 安装成功！"))
      .fail("init_openclaw_config", "Command init_openclaw_config not found");
    const onComplete = await shown();
    fireEvent.click(installButton());
    await flush(5_000);
    expect(screen.getByTestId("wizard-notice-text").textContent).toBe("Command init_openclaw_config not found");
    expect(screen.queryByTestId("wizard-finished")).toBeNull();
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("with an old Node.js runs only the Node.js step; its success is good news, not an error", async () => {
    fakeBridge.answer("check_environment", OLD_NODE).answer("install_nodejs", OK("Node.js 安装成功！v22.12.0"));
    await shown();
    expect(screen.getByTestId("wizard-env-node").dataset.state).toBe("missing");
    expect(screen.getByTestId("wizard-env-node-value").textContent).toBe("v18.19.0");
    // The red version says what is needed.
    expect(screen.getByTestId("wizard-node-too-old").textContent).toBe("需要 Node.js 22 或更新版本，当前为 v18.19.0，请升级后重新检测");
    fireEvent.click(installButton());
    await flush();
    expect(fakeBridge.names()).toEqual(["check_environment", "install_nodejs"]);
    expect(notice().dataset.tone).toBe("success");
    expect(notice().textContent).not.toContain("错误");
    expect(screen.getByTestId("wizard-notice-text").textContent).toContain("重新启动 Tarnwick");
    expect(screen.queryByTestId("wizard-progress")).toBeNull();
  });

  it("a failed Node.js install opens the install terminal, or tells where to download", async () => {
    const cases: { install: "fail-answer" | "reject"; terminal: boolean; tone: string; text: string }[] = [
      {
        install: "fail-answer",
        terminal: true,
        tone: "info",
        text: "✅ 已为您弹出 Node.js 安装向导窗口。请在弹出的 PowerShell/终端窗口中完成安装，安装完成后重启 Tarnwick 再点击\"一键自动安装\"。",
      },
      { install: "fail-answer", terminal: false, tone: "error", text: `请手动访问 ${NODEJS_DOWNLOAD_URL} 下载安装 Node.js 22+` },
      { install: "reject", terminal: true, tone: "info", text: "✅ 已为您弹出 Node.js 安装向导窗口。请完成安装后重启 Tarnwick 再点击\"一键自动安装\"。" },
      { install: "reject", terminal: false, tone: "error", text: `Node.js 安装失败：exploded。请手动访问 ${NODEJS_DOWNLOAD_URL} 下载安装。` },
    ];
    for (const c of cases) {
      fakeBridge.reset();
      fakeBridge.answer("check_environment", { ...NO_OPENCLAW, node_installed: false, node_version: null, node_version_ok: false });
      if (c.install === "reject") {
        fakeBridge.fail("install_nodejs", "exploded");
      } else {
        fakeBridge.answer("install_nodejs", { success: false, message: "Node.js 安装失败", error: "E: no root" });
      }
      if (c.terminal) {
        fakeBridge.answer("open_install_terminal", "已打开安装终端");
      } else {
        fakeBridge.fail("open_install_terminal", "找不到终端程序");
      }
      await shown();
      fireEvent.click(installButton());
      await flush();
      const label = JSON.stringify(c);
      expect(fakeBridge.calls.find((x) => x.name === "open_install_terminal")?.args, label).toEqual({ installType: "nodejs" });
      expect(notice().dataset.tone, label).toBe(c.tone);
      expect(screen.getByTestId("wizard-notice-text").textContent, label).toContain(c.text);
      expect(fakeBridge.count("install_openclaw"), label).toBe(0);
      cleanup();
    }
  });

  it("outside the desktop shell only says that the install needs the desktop client", async () => {
    fakeBridge.answer("check_environment", NO_OPENCLAW);
    await shown();
    fakeBridge.desktop = false;
    fireEvent.click(installButton());
    await flush();
    expect(toastTexts()).toContain("error:一键安装仅在桌面客户端中可用，请打开 Tarnwick 桌面应用后重试");
    expect(fakeBridge.names()).toEqual(["check_environment"]);
  });

  it("moves the progress on by less than 2 a second and never past 85 on its own", async () => {
    fakeBridge.answer("check_environment", NO_OPENCLAW).hold("install_openclaw", new Promise(() => {}));
    await shown();
    fireEvent.click(installButton());
    await flush(3_000);
    const value = Number(screen.getByTestId("wizard-progress-value").textContent?.replace("%", ""));
    expect(value).toBeGreaterThanOrEqual(15);
    expect(value).toBeLessThanOrEqual(21);
    await flush(200_000);
    expect(Number(screen.getByTestId("wizard-progress-value").textContent?.replace("%", ""))).toBeLessThanOrEqual(87);
  });

  it("names each stretch of the progress", () => {
    expect([0, 14.9, 15, 84.9, 85, 97.9, 98, 100].map(progressCaptionKey)).toEqual([
      "dashboard.install.checking_deps",
      "dashboard.install.checking_deps",
      "dashboard.install.downloading",
      "dashboard.install.downloading",
      "dashboard.install.initializing",
      "dashboard.install.initializing",
      "dashboard.install.verifying",
      "dashboard.install.verifying",
    ]);
  });
});
