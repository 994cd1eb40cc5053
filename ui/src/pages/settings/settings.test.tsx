import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { useEnvironmentStore } from "@/stores/environment";
import { useToastStore } from "@/stores/toast-store";
import SettingsPage from "./SettingsPage";
import { changedMembers, chosenOption, formFromDocument, numberFromText, SETTINGS_CARDS, valueAt, withOption } from "./document-settings";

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

const validation = () => document.querySelector("[data-testid=settings-validation]");
const field = (id: string) => screen.getByTestId(`setting-${id}`) as HTMLInputElement & HTMLSelectElement;

describe("settings from the document", () => {
  it("reads members by key path and sends only what changed, null for what goes", () => {
    const doc = { tools: { profile: "coding", web: { search: { apiKey: "k" } } }, agents: { defaults: { pdfMaxPages: 20 } } };
    expect(valueAt(doc, "tools.profile")).toBe("coding");
    expect(valueAt(doc, "tools.profile.deeper")).toBeUndefined();
    expect(valueAt(null, "tools.profile")).toBeUndefined();
    const before = formFromDocument(doc);
    const memory = SETTINGS_CARDS[0].fields.find((f) => f.id === "memory-search");
    if (memory?.kind !== "choice") throw new Error("no memory choice");
    expect(chosenOption(before, memory.options)).toBe(0);
    let after = withOption(before, memory.options[2]);
    expect(chosenOption(after, memory.options)).toBe(2);
    after = { ...after, "agents.defaults.pdfMaxPages": numberFromText("", true), "tools.profile": "full" };
    expect(changedMembers(before, after)).toEqual({
      "agents.defaults.memorySearch.enabled": true,
      "agents.defaults.memorySearch.provider": "ollama",
      "agents.defaults.pdfMaxPages": null,
      "tools.profile": "full",
    });
    expect(numberFromText("030", true)).toBe(30);
    expect(numberFromText("2.5", false)).toBe(2.5);
    expect(numberFromText("x", true)).toBeUndefined();
  });
});

describe("settings page", { timeout: 30000 }, () => {
  it("shows the document's values, saves only the edits and shows OpenClaw's refusal", async () => {
    fakeBridge.answer("get_config", { tools: { profile: "coding" }, logging: { level: "warn" } });
    render(<SettingsPage />);
    await waitFor(() => expect(field("profile").selectedOptions[0]?.textContent).toBe("编程模式"));
    expect(field("log-level").selectedOptions[0]?.textContent).toBe("警告");
    expect(screen.getByTestId("setting-port").textContent).toBe("18789");
    expect((screen.getByTestId("settings-save") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTestId("settings-version").textContent).toContain("v1.0.2");

    fakeBridge.fail("save_agent_settings", "保存设置失败: 配置校验未通过:\nagents.defaults.subagents.maxSpawnDepth: Too big");
    fireEvent.change(field("max-depth"), { target: { value: "9" } });
    fireEvent.click(screen.getByTestId("settings-save"));
    await waitFor(() => expect(screen.getByTestId("settings-save-error").textContent).toContain("maxSpawnDepth: Too big"));
    expect(fakeBridge.calls.find((c) => c.name === "save_agent_settings")?.args).toEqual({
      changes: { "agents.defaults.subagents.maxSpawnDepth": 9 },
    });
    expect(field("max-depth").value).toBe("9");

    fakeBridge.answer("save_agent_settings", { changed: ["agents.defaults.subagents.maxSpawnDepth"] })
      .answer("get_config", { tools: { profile: "coding" }, logging: { level: "warn" }, agents: { defaults: { subagents: { maxSpawnDepth: 2 } } } });
    fireEvent.change(field("max-depth"), { target: { value: "2" } });
    fireEvent.click(screen.getByTestId("settings-save"));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.type)).toContain("success"));
    expect(screen.queryByTestId("settings-save-error")).toBeNull();
    expect(fakeBridge.count("get_config")).toBe(2);
  });

  it("imports only after OpenClaw's check and the user's yes, naming what goes and where the backup is", async () => {
    fakeBridge.answer("get_config", {}).answer("plugin:dialog|open", "/tmp/in.json").answer("import_config", {
      lostProviders: ["moonshot"], lostChannels: ["telegram"], incomingProviders: [], incomingChannels: [],
    });
    render(<SettingsPage />);
    fireEvent.click(await screen.findByTestId("settings-import"));
    await waitFor(() => expect(screen.getByTestId("settings-import-losses").textContent).toContain("moonshot"));
    expect(screen.getByTestId("settings-import-losses").textContent).toContain("telegram");
    expect(fakeBridge.calls.filter((c) => c.name === "import_config").map((c) => c.args)).toEqual([{ path: "/tmp/in.json", preview: true }]);

    fakeBridge.answer("import_config", { backup: "/home/u/.openclaw/openclaw.json.20261216-083012.bak" });
    fireEvent.click(screen.getByTestId("settings-import-confirm"));
    await waitFor(() => expect(screen.getByTestId("settings-import-result").textContent).toContain("openclaw.json.20261216-083012.bak"));
    expect(fakeBridge.calls.filter((c) => c.name === "import_config").at(-1)?.args).toEqual({ path: "/tmp/in.json" });
  });

  it("says which version a check found newest", async () => {
    fakeBridge.answer("get_config", {}).answer("plugin:updater|check", null);
    render(<SettingsPage />);
    fireEvent.click(await screen.findByText("检查更新"));
    await waitFor(() => expect(screen.getByTestId("settings-up-to-date").textContent).toBe("已是最新版本 (v1.0.2)"));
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

  it("checks the environment again once a removal of OpenClaw has answered, whatever it said", async () => {
    const gone = { node_installed: true, node_version: "v24.1.0", node_version_ok: true, openclaw_installed: false, openclaw_version: null, config_dir_exists: true, ready: false, os: "linux" };
    const cases = [
      // A success is said once, without the removal script's lines that repeat it.
      { script: () => fakeBridge.answer("uninstall_openclaw", { success: true, message: "OpenClaw 已成功卸载！卸载 OpenClaw...\nOpenClaw 已成功卸载\n", error: null }), success: "true", shown: "OpenClaw 已成功卸载！" },
      { script: () => fakeBridge.answer("uninstall_openclaw", { success: false, message: "OpenClaw 卸载失败", error: "E" }), success: "false", shown: "OpenClaw 卸载失败" },
      { script: () => fakeBridge.fail("uninstall_openclaw", "桥断了"), success: "false", shown: "桥断了" },
    ];
    for (const c of cases) {
      fakeBridge.reset();
      fakeBridge.answer("get_config", {}).answer("get_app_version", "1.0.2").answer("check_environment", gone);
      c.script();
      useEnvironmentStore.setState({ status: { ...gone, openclaw_installed: true, ready: true } });
      render(<SettingsPage />);
      fireEvent.click(await screen.findByTestId("settings-uninstall"));
      fireEvent.click(await screen.findByTestId("settings-uninstall-confirm"));
      await waitFor(() => expect(screen.getByTestId("settings-uninstall-result").getAttribute("data-success")).toBe(c.success));
      expect(screen.getByTestId("settings-uninstall-result").textContent).toBe(c.shown);
      await waitFor(() => expect(useEnvironmentStore.getState().status?.ready).toBe(false));
      expect(fakeBridge.names().slice(-2)).toEqual(["uninstall_openclaw", "check_environment"]);
      cleanup();
    }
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
