import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import { useServiceStatusStore } from "@/stores/service-status";
import { useToastStore } from "@/stores/toast-store";
import { fakeBridge } from "@/lib/fake-bridge";
import type { JsonValue } from "@/lib/commands";
import type { ChannelConfig, ServiceStatus } from "@/lib/commands";
import { configFromForm, formFromConfig } from "./catalog";
import ChannelsPage from "./ChannelsPage";
import { channelState, forgetLastTests, type GatewayNow, type TestOutcome } from "./useChannels";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const IDS = ["telegram", "discord", "slack", "feishu", "whatsapp", "imessage", "wechat", "dingtalk", "wecom"];
const list = (overrides: Record<string, Partial<{ enabled: boolean; config: Record<string, JsonValue> }>> = {}) =>
  IDS.map((id) => ({ id, channel_type: id, enabled: false, config: {}, ...overrides[id] }));

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => {
  fakeBridge.reset();
  useToastStore.setState({ toasts: [] });
  useServiceStatusStore.setState({ status: null, settled: false });
  forgetLastTests();
});
afterEach(cleanup);

// The list entry of a channel, once the list is drawn.
const entry = async (id: string) => {
  await waitFor(() => expect(document.querySelector(`[data-channel="${id}"]`)).not.toBeNull());
  return document.querySelector(`[data-channel="${id}"]`)!;
};
const toasts = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);
const savedChannel = () => fakeBridge.calls.filter((c) => c.name === "save_channel_config").at(-1)?.args?.channel as {
  config: Record<string, unknown>;
  enabled: boolean;
};

describe("channel form values", () => {
  it("sends numbers, lists and the wildcard OpenClaw requires", () => {
    const cases: [string, Record<string, JsonValue>, Record<string, JsonValue>][] = [
      ["whatsapp", { textChunkLimit: "5000", mediaMaxMb: " 16 " }, { textChunkLimit: 5000, mediaMaxMb: 16 }],
      ["whatsapp", { textChunkLimit: "", mediaMaxMb: "abc" }, {}],
      ["whatsapp", { textChunkLimit: 4000 }, { textChunkLimit: 4000 }],
      ["telegram", { allowFrom: "1, 2,, 3 " }, { allowFrom: ["1", "2", "3"] }],
      ["telegram", { allowFrom: "" }, { allowFrom: [] }],
      ["telegram", { dmPolicy: "open", allowFrom: "1" }, { dmPolicy: "open", allowFrom: ["1", "*"] }],
      ["telegram", { dmPolicy: "open" }, { dmPolicy: "open", allowFrom: ["*"] }],
      ["discord", { dmPolicy: "open", allowFrom: "*, 5" }, { dmPolicy: "open", allowFrom: ["*", "5"] }],
      ["telegram", { userId: "42", botToken: "b" }, { userId: "42", botToken: "b" }],
    ];
    for (const [type, form, want] of cases) {
      expect(configFromForm(type, form)).toEqual(want);
    }
    expect(formFromConfig("telegram", { allowFrom: ["1", "2"], userId: "9" })).toEqual({ allowFrom: "1, 2", userId: "9" });
  });
});

describe("channel state", () => {
  it("tells only what its record, the gateway and its last test show", () => {
    const running: GatewayNow = { running: true, pid: 4321 };
    const stopped: GatewayNow = { running: false, pid: null };
    const unknown: GatewayNow = { running: null, pid: null };
    const passed: TestOutcome = { success: true, pid: 4321 };
    const failed: TestOutcome = { success: false, pid: 4321 };
    const ofAnother: TestOutcome = { success: true, pid: 99 };
    const channel = (type: string, enabled: boolean, config: Record<string, JsonValue>): ChannelConfig => ({
      id: type,
      channel_type: type,
      enabled,
      config,
    });
    const token = { botToken: "123:abc" };
    const cases: [string, ChannelConfig, GatewayNow, TestOutcome | undefined, string][] = [
      ["no token", channel("telegram", true, {}), running, passed, "unconfigured"],
      ["a blank token", channel("telegram", true, { botToken: "  " }), running, undefined, "unconfigured"],
      ["only the test target", channel("telegram", false, { userId: "42" }), running, undefined, "unconfigured"],
      ["feishu without its secret", channel("feishu", true, { appId: "cli_1" }), running, undefined, "unconfigured"],
      ["whatsapp without settings", channel("whatsapp", true, {}), running, undefined, "unconfigured"],
      ["whatsapp with a policy", channel("whatsapp", true, { dmPolicy: "pairing" }), running, passed, "streaming"],
      ["switched off", channel("telegram", false, token), running, passed, "disabled"],
      ["gateway stopped", channel("telegram", true, token), stopped, passed, "gateway_stopped"],
      ["never tested", channel("telegram", true, token), running, undefined, "untested"],
      ["gateway not known yet", channel("telegram", true, token), unknown, passed, "untested"],
      ["tested against an earlier gateway", channel("telegram", true, token), running, ofAnother, "untested"],
      ["its test failed", channel("telegram", true, token), running, failed, "failing"],
      ["its test passed", channel("telegram", true, token), running, passed, "streaming"],
    ];
    for (const [what, c, gateway, test, want] of cases) {
      expect(channelState(c, gateway, test), what).toBe(want);
    }
  });
});

// Whole pages render here; a busy machine needs more than the default five seconds.
describe("channels page", { timeout: 30000 }, () => {
  it("saves typed settings in OpenClaw's types and restarts the gateway", async () => {
    fakeBridge
      .answer("get_channels_config", list({ whatsapp: { enabled: true, config: { dmPolicy: "pairing" } } }))
      .answer("save_channel_config", "whatsapp 配置已保存")
      .answer("restart_service", "ok");
    render(<ChannelsPage />);
    fireEvent.click(await entry("whatsapp"));
    const limit = await screen.findByPlaceholderText("4000");
    fireEvent.change(limit, { target: { value: "5000" } });
    // The kit's button, in the primary look.
    expect(screen.getByText("部署并重启").closest("button")!.className).toMatch(/\[&_svg\]:size-4.*bg-orange-500|bg-orange-500.*\[&_svg\]:size-4/);
    fireEvent.click(screen.getByText("部署并重启"));
    await waitFor(() => expect(fakeBridge.count("restart_service")).toBe(1));
    expect(savedChannel().config).toEqual({ dmPolicy: "pairing", textChunkLimit: 5000 });
    expect(savedChannel().enabled).toBe(true);
    const names = fakeBridge.names();
    expect(names.indexOf("restart_service")).toBeGreaterThan(names.indexOf("save_channel_config"));
  });

  it("offers OpenClaw's group policies with allowlist for an unset one, and Slack's botToken", async () => {
    fakeBridge.answer("get_channels_config", list({ telegram: { config: { allowFrom: ["1", "2"] } } }));
    render(<ChannelsPage />);
    await entry("telegram");
    fireEvent.click(screen.getByText("策略与安全"));
    const group = (await screen.findByLabelText("群组策略")) as HTMLSelectElement;
    expect(group.value).toBe("allowlist");
    expect([...group.options].map((o) => o.value)).toEqual(["allowlist", "open", "disabled"]);
    expect((screen.getByLabelText("私信策略") as HTMLSelectElement).value).toBe("pairing");
    expect((screen.getByPlaceholderText("逗号分隔的标识符列表") as HTMLInputElement).value).toBe("1, 2");
    fireEvent.click(await entry("slack"));
    fireEvent.click(await screen.findByText("负载设置"));
    expect(await screen.findByPlaceholderText("xoxb-...")).toHaveProperty("id", "channel-field-botToken");
    fireEvent.click(await entry("imessage"));
    await waitFor(() => expect(screen.queryAllByRole("switch")).toHaveLength(1));
  });

  it("shows the WhatsApp login's answer and a Feishu plugin without a version as —", async () => {
    fakeBridge
      .answer("get_channels_config", list())
      .fail("start_channel_login", "请手动运行: openclaw channels login --channel whatsapp")
      .answer("check_feishu_plugin", { installed: true, version: null, plugin_name: "Feishu" });
    render(<ChannelsPage />);
    fireEvent.click(await entry("whatsapp"));
    fireEvent.click(screen.getByText("运行概览"));
    fireEvent.click(await screen.findByText("重新扫码登录"));
    await waitFor(() => expect(toasts()).toContain("error:请手动运行: openclaw channels login --channel whatsapp"));
    fireEvent.click(await entry("feishu"));
    await waitFor(() => expect(screen.getByTestId("feishu-plugin").textContent).toContain("版本 —"));
    expect(screen.getByTestId("feishu-plugin").textContent).not.toContain("v1.0");
  });

  it("keeps what the user typed through the switch and its reload until the deploy sends it", async () => {
    // The back end's stored records: a save replaces one, the list reads them.
    const stored = list({ telegram: { config: { userId: "42" } } });
    fakeBridge
      .answerWith("get_channels_config", () => structuredClone(stored))
      .answerWith("save_channel_config", (args) => {
        const channel = args.channel as (typeof stored)[number];
        stored[stored.findIndex((c) => c.id === channel.id)] = structuredClone(channel);
        return `${channel.id} 配置已保存`;
      })
      .answer("restart_service", "ok");
    render(<ChannelsPage />);
    await entry("telegram");
    const token = () => screen.getByPlaceholderText("从 @BotFather 获取") as HTMLInputElement;
    fireEvent.change(token(), { target: { value: "123456:typed" } });
    fireEvent.click(screen.getByLabelText("运行状态"));
    await waitFor(() => expect(toasts()).toContain("success:运行状态启用"));
    // The switch stored the stored settings with the new flag, not the form.
    expect(savedChannel()).toEqual({ id: "telegram", channel_type: "telegram", enabled: true, config: { userId: "42" } });
    expect(fakeBridge.count("get_channels_config")).toBeGreaterThan(1);
    expect(token().value).toBe("123456:typed");
    // The refresh button reads the list again and keeps the edit too.
    const reads = fakeBridge.count("get_channels_config");
    fireEvent.click(screen.getByText("刷新注册表"));
    await waitFor(() => expect(fakeBridge.count("get_channels_config")).toBe(reads + 1));
    expect(token().value).toBe("123456:typed");

    fireEvent.click(screen.getByText("部署并重启"));
    await waitFor(() => expect(fakeBridge.count("restart_service")).toBe(1));
    expect(savedChannel()).toEqual({ id: "telegram", channel_type: "telegram", enabled: true, config: { userId: "42", botToken: "123456:typed" } });
    // Once saved, the form shows what is stored; choosing another channel shows that one's.
    await waitFor(() => expect(token().value).toBe("123456:typed"));
    fireEvent.change(token(), { target: { value: "never-saved" } });
    fireEvent.click(await entry("discord"));
    fireEvent.click(await entry("telegram"));
    await waitFor(() => expect(token().value).toBe("123456:typed"));
  });

  it("sends the switch's new flag with a deploy pressed before the list is read again", async () => {
    fakeBridge.answer("get_channels_config", list()).answer("save_channel_config", "ok").answer("restart_service", "ok");
    render(<ChannelsPage />);
    await entry("telegram");
    fakeBridge.hold("get_channels_config", new Promise(() => {}));
    fireEvent.change(screen.getByPlaceholderText("从 @BotFather 获取"), { target: { value: "123456:typed" } });
    fireEvent.click(screen.getByLabelText("运行状态"));
    await waitFor(() => expect(fakeBridge.count("save_channel_config")).toBe(1));
    await waitFor(() => expect((screen.getByLabelText("运行状态") as HTMLInputElement).checked).toBe(true));
    fireEvent.click(screen.getByText("部署并重启"));
    await waitFor(() => expect(fakeBridge.count("save_channel_config")).toBe(2));
    expect(savedChannel()).toMatchObject({ enabled: true, config: { botToken: "123456:typed" } });
  });

  it("keeps the stored flag of the switch and shows the empty state for uncatalogued types", async () => {
    fakeBridge.answer("get_channels_config", list()).answer("save_channel_config", "ok");
    render(<ChannelsPage />);
    await entry("telegram");
    fireEvent.click(screen.getByLabelText("运行状态"));
    await waitFor(() => expect(savedChannel()?.enabled).toBe(true));
    expect(fakeBridge.count("restart_service")).toBe(0);
    fireEvent.click(await entry("wechat"));
    expect(await screen.findByTestId("channels-empty")).toBeTruthy();
  });

  it("shows a channel whose test failed as not connected, and an unconfigured one as such", async () => {
    const status: ServiceStatus = {
      running: true,
      pid: 4321,
      port: 18789,
      uptime_seconds: 60,
      memory_mb: null,
      cpu_percent: null,
      latency_ms: 1,
      active_sessions: 0,
    };
    useServiceStatusStore.setState({ status, settled: true });
    fakeBridge
      .answer("get_channels_config", list({ telegram: { enabled: true, config: { botToken: "123:abc" } }, feishu: { enabled: true } }))
      .answer("test_channel", { success: false, channel: "telegram", message: "telegram 未连接", error: "telegram 探测失败: fetch failed" });
    render(<ChannelsPage />);
    const state = (id: string) => document.querySelector(`[data-channel="${id}"] [data-testid=channel-state]`)!.textContent;
    await entry("telegram");
    expect(state("telegram")).toBe("已启用 · 未测试");
    expect(state("feishu")).toBe("未配置");
    expect(state("discord")).toBe("未配置");
    fireEvent.click(screen.getByText("运行概览"));
    expect(screen.getByTestId("channel-activity").textContent).not.toContain("正在监听消息事件");
    fireEvent.click(screen.getByTestId("channel-test"));
    await waitFor(() => expect(state("telegram")).toBe("连接失败"));
    expect(screen.getByTestId("channel-activity").textContent).toContain("最近一次连接测试未通过");
    expect(screen.getByTestId("channel-activity").textContent).not.toContain("正在监听消息事件");
    fireEvent.click(await entry("feishu"));
    await waitFor(() => expect(screen.getByTestId("channel-activity").dataset.state).toBe("unconfigured"));
    expect(screen.getByText("尚未填写凭据")).toBeTruthy();
    expect(screen.queryByText("凭据安全存储")).toBeNull();
    // Another gateway process has not been tested.
    useServiceStatusStore.setState({ status: { ...status, pid: 5555 } });
    await waitFor(() => expect(state("telegram")).toBe("已启用 · 未测试"));
  });
});
