import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { availableModels, buildModels, droppedPrimary, freeProviderName, type ConfiguredProvider, type OfficialProvider } from "./models";
import AiConfigPage from "./AiConfigPage";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const openai: OfficialProvider = {
  id: "openai",
  name: "OpenAI",
  icon: "🤖",
  default_base_url: "https://api.openai.com/v1",
  api_type: "openai-completions",
  suggested_models: [
    { id: "gpt-4o", name: "GPT-4o", description: null, context_window: 128000, max_tokens: 16384, recommended: true },
    { id: "gpt-4o-mini", name: "GPT-4o mini", description: null, context_window: 128000, max_tokens: 16384, recommended: false },
  ],
  requires_api_key: true,
  docs_url: null,
};
const stored: ConfiguredProvider = {
  name: "openai",
  base_url: "https://api.openai.com/v1",
  api_key: null,
  api_type: "openai-completions",
  api_key_masked: "sk-1...abcd",
  has_api_key: true,
  models: [
    {
      full_id: "openai/gpt-4o",
      id: "gpt-4o",
      name: "GPT-4o",
      api_type: "openai-completions",
      context_window: 128000,
      max_tokens: 16384,
      reasoning: true,
      input: ["text"],
      cost: { input: 2.5, output: 10, cacheRead: 1.25, cacheWrite: 0 },
      is_primary: true,
    },
  ],
};

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => fakeBridge.reset());
afterEach(cleanup);

describe("provider model records", () => {
  it("keep a stored model's prices, reasoning and input kinds; a new model has no prices", () => {
    const [kept, added, custom] = buildModels(["gpt-4o", "gpt-4o-mini", "my-model"], "openai-completions", openai, stored);
    expect(kept).toEqual({
      id: "gpt-4o",
      name: "GPT-4o",
      api: "openai-completions",
      input: ["text"],
      contextWindow: 128000,
      maxTokens: 16384,
      reasoning: true,
      cost: { input: 2.5, output: 10, cacheRead: 1.25, cacheWrite: 0 },
    });
    expect(added).not.toHaveProperty("cost");
    expect(added).toMatchObject({ name: "GPT-4o mini", input: ["text", "image"], reasoning: false });
    expect(custom).toEqual({
      id: "my-model",
      name: "my-model",
      api: "openai-completions",
      input: ["text", "image"],
      contextWindow: 200000,
      maxTokens: 8192,
      reasoning: false,
    });
  });
});

describe("provider names and the primary model", () => {
  it("offers the first free name and counts every model when none is registered", () => {
    expect(freeProviderName("openai", ["openai"])).toBe("openai-custom");
    expect(freeProviderName("openai", ["openai", "openai-custom", "openai-custom-2"])).toBe("openai-custom-3");
    const summary = { primary_model: null, configured_providers: [stored, { ...stored, name: "b", models: [stored.models[0], stored.models[0]] }], available_models: [] };
    expect(availableModels(summary)).toHaveLength(3);
    expect(availableModels({ ...summary, available_models: ["openai/gpt-4o"] })).toEqual(["openai/gpt-4o"]);
  });
  it("names the primary model a save would drop", () => {
    expect(droppedPrimary("openai/gpt-4o", "openai", ["gpt-4o-mini"])).toBe("openai/gpt-4o");
    expect(droppedPrimary("openai/gpt-4o", "openai", ["gpt-4o"])).toBeNull();
    expect(droppedPrimary("openai-custom/gpt-4o", "openai", [])).toBeNull();
    expect(droppedPrimary("p/x/y", "p", ["x/y"])).toBeNull();
    expect(droppedPrimary(null, "openai", [])).toBeNull();
  });
});

// Whole pages render here; a busy machine needs more than the default five seconds.
describe("AI models page", { timeout: 30000 }, () => {
  it("edits a stored provider and sends its prices back unchanged, with a trimmed typed model id", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: "openai/gpt-4o", configured_providers: [stored], available_models: ["openai/gpt-4o"] })
      .answer("save_provider", "Provider openai 已保存");
    render(<AiConfigPage />);
    fireEvent.click(await screen.findByText("https://api.openai.com/v1"));
    expect(screen.getByTestId("masked-key").textContent).toBe("sk-1...abcd");
    fireEvent.click(screen.getByText("编辑配置"));
    const custom = screen.getByPlaceholderText("输入自定义模型 ID");
    fireEvent.change(custom, { target: { value: " extra-1 " } });
    fireEvent.keyDown(custom, { key: "Enter" });
    fireEvent.click(screen.getByText("保存修改"));
    await waitFor(() => expect(fakeBridge.count("save_provider")).toBe(1));
    const args = fakeBridge.calls.find((c) => c.name === "save_provider")!.args!;
    expect(args.apiKey).toBeNull();
    const models = args.models as Record<string, unknown>[];
    expect(models.map((m) => m.id)).toEqual(["gpt-4o", "extra-1"]);
    expect(models[0].cost).toEqual(stored.models[0].cost);
    expect(models[1]).not.toHaveProperty("cost");
  });

  it("shows the connection test's failure with model unknown when the call fails", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: "openai/gpt-4o", configured_providers: [stored], available_models: ["openai/gpt-4o"] })
      .fail("test_ai_connection", "Command test_ai_connection not found");
    render(<AiConfigPage />);
    fireEvent.click(await screen.findByText("接口可用性测试"));
    expect((await screen.findByTestId("ai-test-result")).textContent).toContain("Command test_ai_connection not found");
  });

  it("names each model a failed test tried, what to check, and folds the log away without its colour codes", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: "openai/gpt-4o", configured_providers: [stored], available_models: ["openai/gpt-4o"] })
      .answer("test_ai_connection", {
        success: false,
        provider: "current",
        model: "default",
        response: null,
        error: "\u001b[33m[agent/embedded]\u001b[39m embedded run agent end: isError=true error=Connection error.\n",
        latency_ms: 44000,
        attempts: [
          { model: "openai/gpt-4o", answered: false, error: "Connection error.", reason: "refused", tries: 4 },
          { model: "keyed/k1", answered: false, error: "401 Incorrect API key provided", reason: "unauthorized", tries: 1 },
        ],
      });
    render(<AiConfigPage />);
    fireEvent.click(await screen.findByText("接口可用性测试"));
    const lines = await screen.findAllByTestId("ai-test-attempt");
    expect(lines.map((l) => l.textContent)).toEqual([
      "openai/gpt-4o: 无法连接（连接被拒绝） (试了 4 次) — Connection error.",
      "keyed/k1: 密钥被拒绝（401/403） — 401 Incorrect API key provided",
    ]);
    expect(screen.getByTestId("ai-test-advice").textContent).toContain("接口地址（Base URL）与端口是否正确");
    expect(screen.getByTestId("ai-test-advice").textContent).toContain("API Key 是否正确");
    const log = screen.getByTestId("ai-test-log");
    expect(log.tagName).toBe("DETAILS");
    expect((log as HTMLDetailsElement).open).toBe(false);
    expect(log.textContent).toContain("[agent/embedded] embedded run agent end");
    expect(log.textContent).not.toContain("\u001b");
  });

  it("disables the test without a primary model", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: null, configured_providers: [], available_models: [] });
    render(<AiConfigPage />);
    const button = (await screen.findByText("接口可用性测试")).closest("button")!;
    expect(button.disabled).toBe(true);
    expect(screen.getByText("尚未设置主模型")).toBeTruthy();
  });

  it("asks before a custom provider replaces a stored one of the same name, and offers a free name", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: "openai/gpt-4o", configured_providers: [stored], available_models: [] })
      .answer("save_provider", "ok");
    render(<AiConfigPage />);
    fireEvent.click(await screen.findByTestId("add-provider"));
    fireEvent.click(screen.getByText("自定义服务商"));
    fireEvent.change(screen.getByPlaceholderText("例如：my-provider"), { target: { value: "openai" } });
    fireEvent.change(screen.getByPlaceholderText("https://api.openai.com/v1"), { target: { value: "http://127.0.0.1:1/v1" } });
    const custom = screen.getByPlaceholderText("输入自定义模型 ID");
    fireEvent.change(custom, { target: { value: "local-1" } });
    fireEvent.keyDown(custom, { key: "Enter" });
    // Same name as the stored provider, and without its primary model.
    expect(screen.getByTestId("provider-primary-dropped").textContent).toContain("openai/gpt-4o");
    fireEvent.click(screen.getByTestId("provider-save"));
    const conflict = await screen.findByTestId("provider-conflict");
    expect(conflict.textContent).toContain("openai");
    expect(conflict.textContent).toContain("gpt-4o");
    expect(fakeBridge.count("save_provider")).toBe(0);
    // The free name: saved under it, nothing replaced.
    fireEvent.click(screen.getByTestId("provider-use-free-name"));
    expect((screen.getByPlaceholderText("例如：my-provider") as HTMLInputElement).value).toBe("openai-custom");
    expect(screen.queryByTestId("provider-conflict")).toBeNull();
    fireEvent.click(screen.getByTestId("provider-save"));
    await waitFor(() => expect(fakeBridge.count("save_provider")).toBe(1));
    expect(fakeBridge.calls.find((c) => c.name === "save_provider")!.args!.providerName).toBe("openai-custom");
    // No model registered: every configured one is available.
    expect(screen.getByTestId("available-count").textContent).toBe("1");
  });

  it("says when the primary model is gone and lets the user pick another", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: "gone/model", configured_providers: [stored], available_models: ["openai/gpt-4o"] })
      .answer("set_primary_model", "ok");
    render(<AiConfigPage />);
    expect((await screen.findByTestId("primary-picker")).textContent).toContain("gone/model");
    fireEvent.click(screen.getByTestId("primary-pick"));
    await waitFor(() => expect(fakeBridge.count("set_primary_model")).toBe(1));
    expect(fakeBridge.calls.find((c) => c.name === "set_primary_model")!.args).toEqual({ modelId: "openai/gpt-4o" });
  });

  it("draws its buttons with the kit's button in the pages' own look", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: null, configured_providers: [], available_models: [] });
    render(<AiConfigPage />);
    for (const id of ["add-provider", "ai-test"]) {
      const cls = (await screen.findByTestId(id)).className.split(" ");
      // The kit's 16 px icons, with the orange of the primary look and its focus ring from the theme.
      expect(cls, id).toContain("[&_svg]:size-4");
      expect(cls, id).toContain("bg-orange-500");
      expect(cls, id).toContain("text-white");
    }
  });

  it("closes the provider dialog with Escape and gives focus back to the button that opened it", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: null, configured_providers: [], available_models: [] });
    render(<AiConfigPage />);
    const add = await screen.findByTestId("add-provider");
    add.focus();
    fireEvent.click(add);
    const dialog = await screen.findByTestId("provider-dialog");
    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("provider-dialog")).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(add));
  });
});
