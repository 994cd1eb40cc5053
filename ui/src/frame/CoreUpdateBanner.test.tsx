import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chooseLanguage } from "@/i18n";
import { useEnvironmentStore } from "@/stores/environment";
import { useUiStore } from "@/stores/ui-store";
import { CoreUpdateBanner, displayCoreVersion } from "./CoreUpdateBanner";
import { runCoreUpdate } from "./core-update";
import { fakeBridge } from "@/lib/fake-bridge";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const initialUi = useUiStore.getState();

beforeEach(() => {
  fakeBridge.reset();
  useUiStore.setState(initialUi, true);
  useUiStore.setState({
    updateInfo: { update_available: true, current_version: "OpenClaw 2026.3.13", latest_version: "2026.4.1", type: "core" },
    showUpdateBanner: true,
  });
});
afterEach(cleanup);

describe("core update banner", () => {
  it("writes the current version as OpenClaw v… or with a leading v", () => {
    const cases: [string, string][] = [
      ["2026.3.13", "v2026.3.13"],
      ["openclaw 2026.3.13", "OpenClaw v2026.3.13"],
      ["OpenClaw   v2026.3.13 (abc)", "OpenClaw v2026.3.13 (abc)"],
      ["未知", "v未知"],
    ];
    for (const [current, want] of cases) {
      expect(displayCoreVersion(current)).toBe(want);
    }
  });

  it("shows the answer of the update, a failed one like a successful one, until closed", async () => {
    const cases = [
      { script: () => fakeBridge.answer("update_openclaw", { success: false, message: "npm 安装失败", error: "E" }), want: "npm 安装失败" },
      { script: () => fakeBridge.fail("update_openclaw", "桥断了"), want: "更新失败: 桥断了" },
    ];
    for (const c of cases) {
      useUiStore.setState({ updateResult: null, showUpdateBanner: true });
      c.script();
      render(<CoreUpdateBanner />);
      expect(screen.getByText("发现OpenClaw新版本2026.4.1")).toBeTruthy();
      expect(screen.getByText("OpenClaw v2026.3.13 → v2026.4.1")).toBeTruthy();
      await act(async () => {
        fireEvent.click(screen.getByText("立即更新"));
      });
      expect(screen.getByText(c.want)).toBeTruthy();
      expect(screen.queryByText("立即更新")).toBeNull();
      expect(useUiStore.getState().updating).toBe(false);

      fireEvent.click(screen.getByLabelText("关闭"));
      expect(useUiStore.getState().showUpdateBanner).toBe(false);
      expect(useUiStore.getState().updateResult).toBeNull();
      cleanup();
    }
    // Each update is followed by a fresh look at the environment.
    expect(fakeBridge.names()).toEqual(["update_openclaw", "check_environment", "update_openclaw", "check_environment"]);
  });

  it("disables the button and shows the installing state while the update runs", async () => {
    let finish: (v: unknown) => void = () => {};
    fakeBridge.hold("update_openclaw", new Promise((resolve) => (finish = resolve)));
    render(<CoreUpdateBanner />);
    await act(async () => {
      fireEvent.click(screen.getByText("立即更新"));
    });
    const button = screen.getByText("安装").closest("button")!;
    expect(button.disabled).toBe(true);
    await act(async () => {
      finish({ success: true, message: "更新成功", error: null });
    });
    expect(screen.getByText("更新成功")).toBeTruthy();
  });

  it("checks the environment again after the update, a failed one too", async () => {
    const gone = { node_installed: true, node_version: "v24.1.0", node_version_ok: true, openclaw_installed: false, openclaw_version: null, config_dir_exists: true, ready: false, os: "linux" };
    for (const script of [
      () => fakeBridge.answer("update_openclaw", { success: true, message: "OpenClaw 已更新！", error: null }),
      () => fakeBridge.fail("update_openclaw", "npm 中断"),
    ]) {
      fakeBridge.reset();
      script();
      fakeBridge.answer("check_environment", gone);
      useEnvironmentStore.setState({ status: null });
      await runCoreUpdate();
      expect(fakeBridge.names()).toEqual(["update_openclaw", "check_environment"]);
      expect(useEnvironmentStore.getState().status).toEqual(gone);
    }
  });

  it("words a failed call in the chosen language", async () => {
    for (const [lng, want] of [["en-US", "Update failed: 桥断了"], ["zh-CN", "更新失败: 桥断了"]] as const) {
      await chooseLanguage(lng);
      fakeBridge.fail("update_openclaw", "桥断了");
      await runCoreUpdate();
      expect(useUiStore.getState().updateResult?.message).toBe(want);
    }
  });
});
