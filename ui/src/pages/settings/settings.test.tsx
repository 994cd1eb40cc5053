import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { useToastStore } from "@/stores/toast-store";
import SettingsPage from "./SettingsPage";
import { shownValue, valueAt } from "./document-settings";

vi.mock("@/lib/bridge", async () => {
  const fake = await import("@/lib/fake-bridge");
  return { ...fake.bridgeModule, Channel: class {} };
});

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => {
  fakeBridge.reset();
  fakeBridge.answer("get_app_version", "1.0.2");
  useToastStore.setState({ toasts: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(cleanup);

const shown = (path: string) => document.querySelector(`[data-testid='setting-${path}']`)?.textContent;
const validation = () => document.querySelector("[data-testid=settings-validation]");

describe("settings from the document", () => {
  it("reads values by key path and never makes one up", () => {
    const doc = { gateway: { port: 18789 }, tools: { web: { search: { apiKey: "k" } } } };
    expect(shownValue(valueAt(doc, "gateway.port"))).toBe("18789");
    expect(shownValue(valueAt(doc, "logging.level"))).toBeNull();
    expect(shownValue(valueAt(doc, "gateway.port.deeper"))).toBeNull();
    expect(shownValue(valueAt(doc, "tools.web.search.apiKey"), true)).toBe("••••••••");
    expect(shownValue(valueAt(null, "gateway.port"))).toBeNull();
  });
});

describe("settings page", { timeout: 30000 }, () => {
  it("shows the document's port, not a built-in default, and marks what it does not hold", async () => {
    fakeBridge.answer("get_config", { gateway: { port: 18789 } });
    render(<SettingsPage />);
    await waitFor(() => expect(shown("gateway.port")).toBe("18789"));
    expect(shown("logging.level")).toBe("未设置（OpenClaw 使用其默认值）");
    expect(screen.getByTestId("settings-version").textContent).toContain("v1.0.2");
    expect(fakeBridge.names().filter((n) => n.startsWith("get_") && n.endsWith("_config"))).toEqual(["get_config"]);
  });

  it("says the file on disk was checked and shows what OpenClaw printed; a failure is red", async () => {
    fakeBridge.answer("get_config", {}).answer("validate_openclaw_config", "Config valid: ~/.openclaw/openclaw.json");
    render(<SettingsPage />);
    fireEvent.click(await screen.findByTestId("settings-validate"));
    await waitFor(() => expect(validation()?.getAttribute("data-success")).toBe("true"));
    expect(validation()?.textContent).toContain("已校验磁盘上的 openclaw.json");
    expect(validation()?.textContent).toContain("Config valid");

    fakeBridge.fail("validate_openclaw_config", "配置校验失败: gateway.port: expected number");
    fireEvent.click(screen.getByTestId("settings-validate"));
    await waitFor(() => expect(validation()?.getAttribute("data-success")).toBe("false"));
    expect(validation()?.textContent).toBe("配置校验失败: gateway.port: expected number");
  });

  it("exports and imports through the file chooser; a cancelled chooser does nothing", async () => {
    fakeBridge.answer("get_config", {}).answer("plugin:dialog|save", null).answer("plugin:dialog|open", null);
    render(<SettingsPage />);
    fireEvent.click(await screen.findByTestId("settings-export"));
    fireEvent.click(screen.getByTestId("settings-import"));
    await waitFor(() => expect(fakeBridge.count("plugin:dialog|open")).toBe(1));
    const save = fakeBridge.calls.find((c) => c.name === "plugin:dialog|save")!;
    expect(save.args).toEqual({
      options: { filters: [{ name: "JSON", extensions: ["json"] }], defaultPath: "openclaw-config-export.json" },
    });
    expect(fakeBridge.count("export_config") + fakeBridge.count("import_config")).toBe(0);
    expect(useToastStore.getState().toasts).toEqual([]);

    fakeBridge.answer("plugin:dialog|save", "/tmp/out.json").answer("export_config", null);
    fireEvent.click(screen.getByTestId("settings-export"));
    await waitFor(() => expect(fakeBridge.calls.find((c) => c.name === "export_config")?.args).toEqual({ path: "/tmp/out.json" }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(["success"]));
  });
});
