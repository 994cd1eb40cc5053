// The trend chart: one bar per value of the range's series, the recent
// average against the one before, and the breakdowns by model and provider.
import { useTranslation } from "react-i18next";
import { BarChart3, Loader2 } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import type { CostAnalytics } from "@/lib/commands";
import { money, providerName, ranked, seriesFor, trendOf, type CostRange } from "./cost-logic";
import type { TextKey } from "@/i18n";

const AVERAGE_KEYS: Record<CostRange, TextKey> = {
  day: "cost.chart.daily_avg",
  week: "cost.chart.weekly_avg",
  month: "cost.chart.monthly_avg",
};

const LABEL_KEYS: Record<CostRange, TextKey> = {
  day: "cost.chart.label_day",
  week: "cost.chart.label_week",
  month: "cost.chart.label_month",
};

function Breakdown({
  title,
  items,
  unpriced,
  unpricedNote,
  capitalise,
  testId,
}: {
  title: string;
  items: [string, number][];
  unpriced?: string[];
  /** Names the models without a price that the list leaves out. */
  unpricedNote?: (models: string) => string;
  capitalise?: boolean;
  testId: string;
}) {
  const unlisted = (unpriced ?? []).filter((name) => !items.some(([listed]) => listed === name));
  const total = items.reduce((sum, [, v]) => sum + v, 0);
  return (
    <div className="flex flex-col gap-2" data-testid={testId}>
      <h4 className="text-xs font-semibold uppercase tracking-wide text-slate-500 dark:text-slate-400">{title}</h4>
      {items.map(([name, value]) => (
        <div key={name} className="flex flex-col gap-1" data-testid={`${testId}-item`} data-name={name}>
          <div className="flex items-center justify-between text-sm">
            <span className="flex items-center gap-2 text-slate-600 dark:text-slate-300">
              {capitalise ? providerName(name) : name}
              {unpriced?.includes(name) && (
                <Badge className="bg-amber-100 text-amber-700" data-testid="unpriced">
                  未定价
                </Badge>
              )}
            </span>
            <span className="font-mono font-semibold text-slate-800 dark:text-slate-100" data-testid="breakdown-cost">
              {money(value)}
            </span>
          </div>
          <div className="h-1.5 overflow-hidden rounded-full bg-slate-100 dark:bg-slate-800">
            <div className="h-full rounded-full bg-orange-400" style={{ width: `${total > 0 ? (value / total) * 100 : 0}%` }} />
          </div>
        </div>
      ))}
      {unpricedNote && unlisted.length > 0 && (
        <p className="text-xs text-amber-700 dark:text-amber-400" data-testid={`${testId}-unpriced`}>
          {unpricedNote(unlisted.join(", "))}
        </p>
      )}
    </div>
  );
}

export function CostTrendChart({ analytics, range, loading }: { analytics: CostAnalytics | null; range: CostRange; loading: boolean }) {
  const { t } = useTranslation();
  if (loading) {
    return (
      <div className="flex h-64 flex-col items-center justify-center gap-3 text-slate-500 dark:text-slate-400" data-testid="chart-loading">
        <Loader2 className="animate-spin" aria-hidden="true" />
        {t("cost.chart.loading")}
      </div>
    );
  }
  const series = seriesFor(analytics, range);
  if (!analytics || series.length === 0) {
    return (
      <div className="flex h-64 flex-col items-center justify-center gap-2 text-slate-500 dark:text-slate-400" data-testid="chart-empty">
        <BarChart3 aria-hidden="true" />
        <p className="font-semibold">{t("cost.chart.no_data")}</p>
        <p className="text-xs">{t("cost.chart.no_data_desc")}</p>
      </div>
    );
  }
  const largest = Math.max(...series);
  const trend = trendOf(series);
  const recent = trend?.recentAverage ?? 0;
  const earlier = trend?.earlierAverage ?? 0;
  return (
    <div className="flex flex-col gap-6">
      {trend && (
        <div className="flex items-center justify-between text-sm" data-testid="trend-line">
          <span className="text-slate-600 dark:text-slate-300">
            {t(AVERAGE_KEYS[range])} · {t("cost.chart.trend_title")}{" "}
            {trend.change === null ? (
              <span className="font-semibold text-slate-500 dark:text-slate-400">—</span>
            ) : (
              <span className={trend.change > 0 ? "font-semibold text-rose-700 dark:text-rose-400" : "font-semibold text-emerald-700 dark:text-emerald-400"}>
                {trend.change > 0 ? "+" : "-"}
                {Math.abs(trend.change).toFixed(1)}%
              </span>
            )}
          </span>
          <span className="text-slate-600 dark:text-slate-300">
            {t("cost.chart.recent_avg")} <span className="font-mono font-semibold">{money(trend.recentAverage)}</span>
          </span>
        </div>
      )}
      <div>
        <div className="flex h-48 items-end gap-1" data-testid="chart-bars">
          {series.map((value, i) => {
            const label = t(LABEL_KEYS[range], { index: i + 1 });
            const colour = value > recent ? "bg-rose-400" : value > earlier ? "bg-orange-400" : "bg-orange-200";
            return (
              <div
                key={i}
                title={`${label}: ${money(value)}`}
                data-testid="chart-bar"
                className={`flex-1 rounded-t-md transition-[height] duration-500 ${colour}`}
                style={{
                  height: `max(6px, ${largest > 0 ? (value / largest) * 100 : 0}%)`,
                  transitionDelay: `${i * 0.02}s`,
                }}
              />
            );
          })}
        </div>
        <div className="mt-1 flex gap-1 text-[10px] text-slate-500 dark:text-slate-400">
          {series.map((_, i) => (
            <span key={i} className="flex-1 truncate text-center">
              {t(LABEL_KEYS[range], { index: i + 1 })}
            </span>
          ))}
        </div>
      </div>
      <div className="grid grid-cols-1 gap-6 md:grid-cols-2">
        <Breakdown
          title={t("cost.chart.by_model")}
          items={ranked(analytics.breakdown.byModel, 3)}
          unpriced={analytics.unpricedModels}
          unpricedNote={(models) => t("cost.chart.unpriced_models", { models })}
          testId="by-model"
        />
        <Breakdown title={t("cost.chart.by_provider")} items={ranked(analytics.breakdown.byProvider)} capitalise testId="by-provider" />
      </div>
    </div>
  );
}
