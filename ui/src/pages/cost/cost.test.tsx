import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { loadPageTexts } from "@/i18n";
import type { CostAnalytics, CostSummary } from "@/lib/commands";
import { useToastStore } from "@/stores/toast-store";
import { costChange, costFigures, providerName, tokenFigure, trendOf } from "./cost-logic";

// A stand-in bridge with scripted answers; a function answer sees the arguments.
const backend = vi.hoisted(() => ({
  answers: new Map<string, unknown>(),
  calls: [] as { name: string; args?: Record<string, unknown> }[],
}));

vi.mock("@/lib/bridge", () => ({
  isDesktopShell: () => true,
  invoke: async (name: string, args?: Record<string, unknown>) => {
    backend.calls.push({ name, args });
    const answer = backend.answers.get(name);
    if (answer === undefined) throw `Command ${name} not found`;
    return typeof answer === "function" ? (answer as (a?: Record<string, unknown>) => unknown)(args) : answer;
  },
}));

const { default: CostPage } = await import("./CostPage");

const summary = (period: string, totalCost: number | null, totalTokens: number): CostSummary => ({
  period,
  startDate: "",
  endDate: "",
  totalCost,
  totalTokens,
  sessionCount: 1,
  averageCostPerSession: totalCost,
  topModels: [],
  topSessions: [],
});

const analytics = (daily: number[]): CostAnalytics => ({
  trends: { daily, weekly: [1, 2], monthly: [3] },
  breakdown: { byModel: { a: 2, b: 1, c: 0.5, d: 0.1 }, byProvider: { openai: 3 }, bySession: {}, byTimeOfDay: {} },
  predictions: { nextDay: null, nextWeek: null, nextMonth: 36, confidence: null },
  unpricedModels: ["b"],
});

const budget = {
  dailyLimit: 1,
  weeklyLimit: 5,
  monthlyLimit: 20,
  warningThreshold: 80,
  criticalThreshold: 95,
  enableAlerts: true,
  autoOptimize: false,
  preferredModels: { primary: "gpt-4o", fallback: "gpt-4o-mini", costThreshold: 0.1 },
  ignored: [] as string[],
};

beforeAll(async () => {
  await loadPageTexts();
});

beforeEach(() => {
  backend.calls = [];
  backend.answers = new Map<string, unknown>([
    ["get_cost_summary", (a?: Record<string, unknown>) => summary(String(a?.period), a?.period === "month" ? 5 : 2, 1_500_000)],
    ["get_cost_analytics", analytics(Array.from({ length: 30 }, (_, i) => (i >= 23 ? 2 : 1)))],
    ["get_budget_config", budget],
    ["get_budget_alerts", []],
    ["get_cost_optimizations", []],
    ["get_provider_costs", []],
  ]);
  useToastStore.setState({ toasts: [] });
});

afterEach(cleanup);

describe("cost figures", () => {
  it("derives the cards from the answers", () => {
    const f = costFigures(summary("week", 3, 2_000_000), summary("month", 30, 1), budget, [
      { id: "1", implemented: false, estimatedSavings: 2 } as never,
      { id: "2", implemented: true, estimatedSavings: 5 } as never,
    ]);
    // The month's 30 of 20: past the budget, and the figure says by how much.
    expect(f).toEqual({ totalCost: 3, totalTokens: 2_000_000, averagePerMillion: 1.5, budgetUse: 150, potentialSavings: 2 });
    // Nothing loaded, or a cost that is no number: zeros.
    expect(costFigures(summary("week", null, 0), null, budget, [])).toMatchObject({ totalCost: 0, averagePerMillion: 0, budgetUse: 0 });
  });

  it("shows tokens in millions, or as the count where millions would read as none", () => {
    const cases: [number, string][] = [
      [0, "0.00M"],
      [236, "236"],
      [9_999, "9,999"],
      [10_000, "0.01M"],
      [1_240_000, "1.24M"],
    ];
    for (const [tokens, shown] of cases) expect(tokenFigure(tokens), String(tokens)).toBe(shown);
  });

  it("compares a range with the period before it only where the days tell", () => {
    const days = Array.from({ length: 30 }, (_, i) => (i >= 23 ? 2 : 1));
    expect(costChange(analytics(days), "week")).toBeCloseTo(100);
    expect(costChange(analytics(days), "day")).toBeCloseTo(0);
    expect(costChange(analytics(days), "month")).toBeNull(); // sixty days would be needed
    expect(costChange(analytics(Array(30).fill(0)), "week")).toBeNull();
  });

  it("takes the trend from the last seven values against the seven before", () => {
    expect(trendOf([1, 2])).toBeNull();
    expect(trendOf([...Array(7).fill(1), ...Array(7).fill(3)])).toEqual({ recentAverage: 3, earlierAverage: 1, change: 200 });
    expect(trendOf([0, 0, 0, 0, 0, 0, 0, 0, 5])?.change).toBeNull();
  });
});

describe("provider names", () => {
  it("spell a known provider its own way and capitalise the others", () => {
    const cases: [string, string][] = [["openai", "OpenAI"], ["deepseek", "DeepSeek"], ["anthropic", "Anthropic"], ["teststub", "Teststub"], ["", ""]];
    for (const [id, name] of cases) expect(providerName(id)).toBe(name);
  });
});

describe("cost page", () => {
  const flush = () => act(async () => {});

  it("shows the range's figures and the month's budget use", async () => {
    render(<CostPage />);
    await flush();
    // The monthly projection card projects; the range's own total is its note.
    expect(screen.getByTestId("stat-cost").querySelector("[data-testid=stat-value]")?.textContent).toBe("$36.00");
    expect(screen.getByTestId("stat-cost").querySelector("[data-testid=stat-note]")?.textContent).toBe("近一周花费 $2.00");
    expect(screen.getByTestId("budget-use").textContent).toBe("25.0%"); // the month's 5 of 20
    expect(screen.getByTestId("stat-cost").querySelector("[data-testid=stat-change]")?.textContent).toBe("100.0%");
    expect(screen.getByTestId("stat-tokens").querySelector("[data-testid=stat-change]")).toBeNull();
    const models = screen.getAllByTestId("by-model-item").map((e) => e.getAttribute("data-name"));
    expect(models).toEqual(["a", "b", "c"]);
    expect(screen.getAllByTestId("unpriced")).toHaveLength(1);
    fireEvent.click(screen.getByTestId("range-month"));
    await flush();
    expect(backend.calls.filter((c) => c.name === "get_cost_summary").map((c) => c.args?.period)).toContain("month");
    expect(screen.getByTestId("stat-cost").querySelector("[data-testid=stat-note]")?.textContent).toBe("近一月花费 $5.00");
    expect(backend.calls.filter((c) => c.name === "get_cost_analytics")).toHaveLength(1);
  });

  it("tells how far past its budget the month went, and reloads the prices on refresh", async () => {
    backend.answers.set("get_cost_summary", (a?: Record<string, unknown>) => summary(String(a?.period), a?.period === "month" ? 34.96 : 2, 1));
    render(<CostPage />);
    await flush();
    expect(screen.getByTestId("budget-use").textContent).toBe("174.8%");
    // The bar stops at its end.
    const bar = screen.getByTestId("budget-use").previousElementSibling!.firstElementChild as HTMLElement;
    expect(bar.style.transform).toBe("translateX(0%)");
    expect(screen.queryByTestId("price-grid")).toBeNull();
    backend.answers.set("get_provider_costs", [
      { provider: "openai", models: { "gpt-4o": { inputCostPer1M: 2.5, outputCostPer1M: 10, contextWindow: 128_000 } } },
    ]);
    fireEvent.click(screen.getByText("刷新数据"));
    await waitFor(() => expect(screen.getAllByTestId("price")).toHaveLength(1));
    expect(backend.calls.filter((c) => c.name === "get_provider_costs")).toHaveLength(2);
  });

  it("keeps the budget dialog open with the error when a save fails", async () => {
    backend.answers.set("save_budget_config", () => {
      throw "写入配置失败: Permission denied (os error 13)";
    });
    render(<CostPage />);
    await flush();
    fireEvent.click(screen.getByTestId("open-budget"));
    // A cleared field stays empty (no "0" to type after), and counts 0.
    const daily = screen.getByTestId("budget-dailyLimit") as HTMLInputElement;
    fireEvent.change(daily, { target: { value: "" } });
    expect(daily.value).toBe("");
    fireEvent.change(daily, { target: { value: "30" } });
    expect(daily.value).toBe("30");
    fireEvent.change(screen.getByTestId("budget-monthlyLimit"), { target: { value: "42" } });
    fireEvent.click(screen.getByTestId("budget-save"));
    await flush();
    expect(screen.getByTestId("budget-dialog")).toBeTruthy();
    expect(screen.getByTestId("budget-error").textContent).toContain("Permission denied");
    const sent = backend.calls.find((c) => c.name === "save_budget_config")?.args?.config as Record<string, unknown>;
    expect(sent.monthlyLimit).toBe(42);
    expect(sent.dailyLimit).toBe(30);
    expect(sent).not.toHaveProperty("ignored");

    backend.answers.set("save_budget_config", null);
    fireEvent.click(screen.getByTestId("budget-save"));
    await waitFor(() => expect(screen.queryByTestId("budget-dialog")).toBeNull());
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain("预算配置已保存");
  });

  it("names the former file a save kept because it could not be read", async () => {
    backend.answers.set("save_budget_config", { backup: "/home/u/.openclaw/budget.json.20261218-003000.bak" });
    render(<CostPage />);
    await flush();
    fireEvent.click(screen.getByTestId("open-budget"));
    fireEvent.click(screen.getByTestId("budget-save"));
    await waitFor(() => expect(screen.queryByTestId("budget-dialog")).toBeNull());
    expect(useToastStore.getState().toasts.map((t) => t.message)).toContain(
      "预算配置已保存；无法读取的原 budget.json 已保留为 /home/u/.openclaw/budget.json.20261218-003000.bak",
    );
  });

  it("shows the first open alert from its figures, in the user's language", async () => {
    backend.answers.set("get_budget_alerts", [
      { id: "monthly-warning", type: "warning", period: "monthly", title: "x", message: "x", threshold: 80, currentUsage: 90, spend: 18, limit: 20, createdAt: "", acknowledged: true },
      { id: "monthly-critical", type: "critical", period: "monthly", title: "x", message: "x", threshold: 95, currentUsage: 136.15, spend: 27.23, limit: 20, createdAt: "", acknowledged: false },
    ]);
    backend.answers.set("acknowledge_budget_alert", null);
    render(<CostPage />);
    await flush();
    const alert = screen.getByTestId("budget-alert");
    expect(alert.getAttribute("data-alert-id")).toBe("monthly-critical");
    expect(alert.textContent).toContain("预算严重告警");
    expect(alert.textContent).toContain("本月花费 $27.23，已达预算 $20.00 的 136.2%");
    fireEvent.click(screen.getByText("我知道了"));
    await flush();
    expect(backend.calls.find((c) => c.name === "acknowledge_budget_alert")?.args).toEqual({ alertId: "monthly-critical" });
    expect(screen.queryByTestId("budget-alert")).toBeNull();
  });

  it("names the models without a price that the three dearest leave out", async () => {
    backend.answers.set("get_cost_analytics", { ...analytics(Array(30).fill(1)), unpricedModels: ["b", "d"] });
    render(<CostPage />);
    await flush();
    expect(screen.getAllByTestId("by-model-item").map((e) => e.getAttribute("data-name"))).toEqual(["a", "b", "c"]);
    expect(screen.getAllByTestId("unpriced")).toHaveLength(1);
    expect(screen.getByTestId("by-model-unpriced").textContent).toBe("未定价的模型：d");
  });

  it("gives a small alert's amounts the digits that tell them apart", async () => {
    backend.answers.set("get_budget_alerts", [
      { id: "daily-critical", type: "critical", period: "daily", title: "x", message: "x", threshold: 95, currentUsage: 1882.5, spend: 0.018825, limit: 0.001, createdAt: "", acknowledged: false },
    ]);
    render(<CostPage />);
    await flush();
    expect(screen.getByTestId("budget-alert").textContent).toContain("今日花费 $0.019，已达预算 $0.001 的 1882.5%");
  });

  it("says so when a suggestion changed nothing", async () => {
    backend.answers.set("get_cost_optimizations", [
      { id: "1", title: "切换到更经济的模型", description: "", estimatedSavings: 15, implemented: false },
    ]);
    backend.answers.set("apply_cost_optimization", { applied: false });
    render(<CostPage />);
    await flush();
    fireEvent.click(screen.getByText("立即应用"));
    await flush();
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(["info"]);
    expect(screen.getByText("立即应用")).toBeTruthy(); // still offered
  });
});
