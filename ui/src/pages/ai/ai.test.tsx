import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { buildModels, type ConfiguredProvider, type OfficialProvider } from "./models";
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

  it("disables the test without a primary model", async () => {
    fakeBridge
      .answer("get_official_providers", [openai])
      .answer("get_ai_config", { primary_model: null, configured_providers: [], available_models: [] });
    render(<AiConfigPage />);
    const button = (await screen.findByText("接口可用性测试")).closest("button")!;
    expect(button.disabled).toBe(true);
    expect(screen.getByText("尚未设置主模型")).toBeTruthy();
  });
});
