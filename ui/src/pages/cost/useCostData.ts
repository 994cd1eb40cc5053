// The cost page's data: the summary of the chosen range and of the month (for
// the budget), the analytics, the budget settings, alerts, suggestions and
// prices. Outside the desktop shell the reading calls answer demo data.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type {
  BudgetAlert,
  BudgetConfig,
  CostAnalytics,
  CostOptimization,
  CostSummary,
  ProviderCost,
} from "@/lib/commands";
import { errorText } from "@/lib/errors";
import { toast } from "@/stores/toast-store";
import { costFigures, type CostRange } from "./cost-logic";

const PREVIEW = "浏览器预览不支持成本管理，请通过桌面端应用使用。";

export const DEFAULT_BUDGET: BudgetConfig = {
  dailyLimit: 10,
  weeklyLimit: 50,
  monthlyLimit: 200,
  warningThreshold: 80,
  criticalThreshold: 95,
  enableAlerts: true,
  autoOptimize: false,
  preferredModels: { primary: "gpt-4o", fallback: "gpt-4o-mini", costThreshold: 0.1 },
};

const randoms = (n: number, below: number) => Array.from({ length: n }, () => Math.random() * below);

const demo = {
  summary: (period: string): CostSummary => {
    const now = new Date().toISOString();
    return {
      period,
      startDate: now,
      endDate: now,
      totalCost: 84.2,
      totalTokens: 1_240_000,
      sessionCount: 156,
      averageCostPerSession: 0.54,
      topModels: [],
      topSessions: [],
    };
  },
  alerts: (): BudgetAlert[] => [
    {
      id: "1",
      type: "warning",
      title: "预算告警",
      message: "项目预算即将用尽，建议将闲置的 GPT-4o 任务迁移到 GPT-4o-mini。",
      threshold: 85,
      currentUsage: 85,
      period: "monthly",
      createdAt: new Date().toISOString(),
      acknowledged: false,
    },
  ],
  optimizations: (): CostOptimization[] => [
    {
      id: "1",
      type: "model_switch",
      title: "切换到更经济的模型",
      description: "将 GPT-4o 切换到 GPT-4o-mini 可节省 90% 成本，性能损失小于 5%",
      estimatedSavings: 75.78,
      estimatedSavingsPercent: 90,
      difficulty: "easy",
      impact: "high",
      implemented: false,
      autoApplicable: true,
    },
    {
      id: "2",
      type: "context_reduction",
      title: "优化上下文长度",
      description: "启用智能上下文压缩，保留关键信息的同时减少 token 消耗",
      estimatedSavings: 12.63,
      estimatedSavingsPercent: 15,
      difficulty: "medium",
      impact: "medium",
      implemented: false,
      autoApplicable: false,
    },
  ],
  analytics: (days: number): CostAnalytics => ({
    trends: { daily: randoms(days, 10), weekly: randoms(Math.ceil(days / 7), 50), monthly: randoms(Math.ceil(days / 30), 200) },
    breakdown: {
      byModel: { "gpt-4o": 45.2, "gpt-4o-mini": 12.8, "claude-3.5-sonnet": 26.2 },
      byProvider: { openai: 58, anthropic: 26.2 },
      bySession: {},
      byTimeOfDay: {},
    },
    predictions: { nextDay: 3.2, nextWeek: 22.4, nextMonth: 95.6, confidence: 0.85 },
  }),
  providers: (): ProviderCost[] => [
    {
      provider: "openai",
      models: {
        "gpt-4o": { inputCostPer1M: 2.5, outputCostPer1M: 10, contextWindow: 128_000 },
        "gpt-4o-mini": { inputCostPer1M: 0.15, outputCostPer1M: 0.6, contextWindow: 128_000 },
      },
    },
    { provider: "anthropic", models: { "claude-3.5-sonnet": { inputCostPer1M: 3, outputCostPer1M: 15, contextWindow: 200_000 } } },
  ],
};

const ANALYTICS_DAYS = 30;

async function read<T>(inShell: () => Promise<T>, outside: () => T): Promise<T> {
  return isDesktopShell() ? inShell() : outside();
}

export function useCostData(range: CostRange) {
  const { t } = useTranslation();
  const tr = useRef(t);
  tr.current = t;
  const [summary, setSummary] = useState<CostSummary | null>(null);
  const [monthSummary, setMonthSummary] = useState<CostSummary | null>(null);
  const [alerts, setAlerts] = useState<BudgetAlert[]>([]);
  const [budgetConfig, setBudgetConfig] = useState<BudgetConfig | null>(null);
  const [optimizations, setOptimizations] = useState<CostOptimization[]>([]);
  const [analytics, setAnalytics] = useState<CostAnalytics | null>(null);
  const [providerCosts, setProviderCosts] = useState<ProviderCost[]>([]);
  const [loading, setLoading] = useState(true);
  const [exporting, setExporting] = useState(false);
  const rangeRef = useRef(range);
  rangeRef.current = range;

  const loadSummary = useCallback(async (period: CostRange) => {
    try {
      const s = await read(() => invoke("get_cost_summary", { period }), () => demo.summary(period));
      // An answer for a range no longer shown is dropped.
      if (period === rangeRef.current) setSummary(s);
      if (period === "month") setMonthSummary(s);
    } catch (e) {
      console.error("Failed to load cost summary:", e);
    }
  }, []);

  // Each load leaves its value as it was when it fails.
  const loads = useMemo(() => {
    const load =
      <T,>(set: (value: T) => void, call: () => Promise<T>, outside: () => T, failure: string) =>
      async () => {
        try {
          set(await read(call, outside));
        } catch (e) {
          console.error(failure, e);
        }
      };
    return {
      month: load(setMonthSummary, () => invoke("get_cost_summary", { period: "month" }), () => demo.summary("month"), "Failed to load cost summary:"),
      alerts: load(setAlerts, () => invoke("get_budget_alerts"), demo.alerts, "Failed to load budget alerts:"),
      optimizations: load(setOptimizations, () => invoke("get_cost_optimizations"), demo.optimizations, "Failed to load optimizations:"),
      analytics: load(
        setAnalytics,
        () => invoke("get_cost_analytics", { period: "week", days: ANALYTICS_DAYS }),
        () => demo.analytics(ANALYTICS_DAYS),
        "Failed to load analytics:",
      ),
      budget: load(setBudgetConfig, () => invoke("get_budget_config"), () => ({ ...DEFAULT_BUDGET, ignored: [] }), "Failed to load budget config:"),
      providers: load(setProviderCosts, () => invoke("get_provider_costs"), demo.providers, "Failed to load provider costs:"),
    };
  }, []);

  useEffect(() => {
    setLoading(true);
    const first = [loads.alerts(), loads.budget(), loads.optimizations(), loads.analytics(), loads.providers()];
    if (rangeRef.current !== "month") first.push(loads.month());
    void Promise.all(first).finally(() => setLoading(false));
  }, [loads]);

  useEffect(() => {
    void loadSummary(range);
  }, [range, loadSummary]);

  const refresh = useCallback(async () => {
    setLoading(true);
    const again = [loadSummary(rangeRef.current), loads.alerts(), loads.optimizations(), loads.analytics(), loads.providers()];
    if (rangeRef.current !== "month") again.push(loads.month());
    await Promise.all(again);
    setLoading(false);
  }, [loadSummary, loads]);

  const acknowledgeAlert = useCallback(async (id: string) => {
    try {
      if (!isDesktopShell()) throw new Error(`确认预算告警时${PREVIEW}`);
      await invoke("acknowledge_budget_alert", { alertId: id });
      setAlerts((list) => list.map((a) => (a.id === id ? { ...a, acknowledged: true } : a)));
      toast.success(tr.current("cost.toasts.acknowledged"));
    } catch (e) {
      console.error(e);
      toast.error(tr.current("cost.toasts.acknowledge_failed"));
    }
  }, []);

  /** Nothing carries a suggestion out: the user is told so and it stays open. */
  const applyOptimization = useCallback(async (id: string) => {
    try {
      if (!isDesktopShell()) throw new Error(`应用成本优化时${PREVIEW}`);
      const answer = await invoke("apply_cost_optimization", { optimizationId: id });
      if (answer?.applied) {
        setOptimizations((list) => list.map((o) => (o.id === id ? { ...o, implemented: true } : o)));
        toast.success(tr.current("cost.toasts.applied"));
      } else {
        toast.info(tr.current("cost.toasts.apply_manual"));
      }
    } catch (e) {
      console.error(e);
      toast.error(tr.current("cost.toasts.apply_failed"));
    }
  }, []);

  /** Rejects with the back end's text, so that the dialog can stay open and show it. */
  const saveBudgetConfig = useCallback(
    async (config: BudgetConfig) => {
      if (!isDesktopShell()) throw new Error(`保存预算配置时${PREVIEW}`);
      const { ignored: _ignored, ...record } = config;
      const answer = await invoke("save_budget_config", { config: record });
      setBudgetConfig({ ...record, ignored: [] });
      // A former file that could not be read was kept beside the new one.
      if (answer?.backup) toast.success(tr.current("cost.toasts.budget_saved_backup", { path: answer.backup }));
      else toast.success(tr.current("cost.toasts.budget_saved"));
      void loads.alerts();
    },
    [loads],
  );

  /** The range's figures to a file the user names in the native dialog. */
  const exportReport = useCallback(
    async (format: "csv" | "json") => {
      setExporting(true);
      try {
        const path = await invoke("plugin:dialog|save", {
          options: { filters: [{ name: format.toUpperCase(), extensions: [format] }], defaultPath: `tarnwick-cost-${range}.${format}` },
        });
        if (path === null) return;
        const answer = await invoke("get_cost_summary", { period: range, exportPath: path, exportFormat: format });
        toast.success(tr.current("cost.toasts.exported", { path: answer.exportedTo ?? path }));
      } catch (e) {
        toast.error(`${tr.current("cost.toasts.export_failed")}: ${errorText(e)}`);
      } finally {
        setExporting(false);
      }
    },
    [range],
  );

  const figures = useMemo(
    () => costFigures(summary, range === "month" ? summary : monthSummary, budgetConfig, optimizations),
    [summary, monthSummary, range, budgetConfig, optimizations],
  );

  return {
    summary,
    alerts,
    budgetConfig,
    analytics,
    optimizations,
    providerCosts,
    figures,
    loading,
    exporting,
    refresh,
    exportReport,
    acknowledgeAlert,
    applyOptimization,
    saveBudgetConfig,
  };
}
