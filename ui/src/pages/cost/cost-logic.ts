// The cost page's figures, computed from the back end's answers.
import type { BudgetConfig, CostAnalytics, CostOptimization, CostSummary } from "@/lib/commands";

export type CostRange = "day" | "week" | "month";

export const RANGES: readonly CostRange[] = ["day", "week", "month"];

/** A number of an answer; null (not a finite number) and absence count as 0. */
export function num(value: number | null | undefined): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export interface CostFigures {
  totalCost: number;
  totalTokens: number;
  /** Cost per million tokens; 0 without tokens. */
  averagePerMillion: number;
  /** The month's cost against `monthlyLimit`, in percent (above 100 once it is overspent); 0 without both. */
  budgetUse: number;
  potentialSavings: number;
}

export function costFigures(
  summary: CostSummary | null,
  monthSummary: CostSummary | null,
  config: BudgetConfig | null,
  optimizations: CostOptimization[],
): CostFigures {
  const totalCost = num(summary?.totalCost);
  const totalTokens = num(summary?.totalTokens);
  const monthCost = num(monthSummary?.totalCost);
  const limit = num(config?.monthlyLimit);
  return {
    totalCost,
    totalTokens,
    averagePerMillion: totalTokens !== 0 ? (totalCost / totalTokens) * 1_000_000 : 0,
    budgetUse: monthSummary && limit > 0 ? (monthCost / limit) * 100 : 0,
    potentialSavings: optimizations.filter((o) => !o.implemented).reduce((sum, o) => sum + num(o.estimatedSavings), 0),
  };
}

/**
 * The change of the range's cost against the period before it, in percent,
 * from the local days of the analytics (the last day or the last seven against
 * the ones before). Null where that period is not in the series (a month needs
 * sixty days) or cost nothing.
 */
export function costChange(analytics: CostAnalytics | null, range: CostRange): number | null {
  const daily = (analytics?.trends.daily ?? []).map(num);
  const span = range === "day" ? 1 : range === "week" ? 7 : 30;
  if (daily.length < 2 * span) return null;
  const sum = (from: number, to: number) => daily.slice(from, to).reduce((a, b) => a + b, 0);
  const recent = sum(daily.length - span, daily.length);
  const earlier = sum(daily.length - 2 * span, daily.length - span);
  if (earlier === 0) return null;
  return ((recent - earlier) / earlier) * 100;
}

/** The chart's series for a range. */
export function seriesFor(analytics: CostAnalytics | null, range: CostRange): number[] {
  if (!analytics) return [];
  const t = analytics.trends;
  return (range === "day" ? t.daily : range === "week" ? t.weekly : t.monthly).map(num);
}

export interface Trend {
  recentAverage: number;
  earlierAverage: number;
  /** Percent; null when the earlier average is 0. */
  change: number | null;
}

/** The last seven values against the seven before them; none with fewer than two values or no earlier part. */
export function trendOf(series: number[]): Trend | null {
  if (series.length < 2) return null;
  const recent = series.slice(-7);
  const earlier = series.slice(Math.max(0, series.length - 14), Math.max(0, series.length - 7));
  if (recent.length === 0 || earlier.length === 0) return null;
  const avg = (xs: number[]) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const recentAverage = avg(recent);
  const earlierAverage = avg(earlier);
  return {
    recentAverage,
    earlierAverage,
    change: earlierAverage === 0 ? null : ((recentAverage - earlierAverage) / earlierAverage) * 100,
  };
}

/** Name and cost, largest first. */
export function ranked(breakdown: Record<string, number | null> | undefined, limit?: number): [string, number][] {
  const items = Object.entries(breakdown ?? {}).map(([k, v]) => [k, num(v)] as [string, number]);
  items.sort((a, b) => b[1] - a[1]);
  return limit === undefined ? items : items.slice(0, limit);
}

export function money(value: number): string {
  return `$${value.toFixed(2)}`;
}

/**
 * A token count in millions with two decimals ("1.24M"); a count too small to
 * show there (under 10,000, which would read "0.00M" though tokens were used)
 * as the count itself.
 */
export function tokenFigure(tokens: number): string {
  if (tokens > 0 && tokens < 10_000) return Math.round(tokens).toLocaleString("en-US");
  return `${(tokens / 1_000_000).toFixed(2)}M`;
}

/**
 * Two amounts with the same number of decimals: two, or as many more (up to ten) as it
 * takes for neither to read as 0 unless it is, and for the two to differ where they do.
 */
export function moneyPair(a: number, b: number): [string, string] {
  const shown = (value: number, text: string) => value === 0 || /[1-9]/.test(text);
  let texts: [string, string] = [a.toFixed(2), b.toFixed(2)];
  for (let decimals = 2; decimals <= 10; decimals++) {
    texts = [a.toFixed(decimals), b.toFixed(decimals)];
    if (shown(a, texts[0]) && shown(b, texts[1]) && (a === b || texts[0] !== texts[1])) break;
  }
  return [`$${texts[0]}`, `$${texts[1]}`];
}

// Providers whose own spelling is not a capital and then lower case.
const PROVIDER_NAMES: Record<string, string> = {
  openai: "OpenAI",
  openrouter: "OpenRouter",
  deepseek: "DeepSeek",
  minimax: "MiniMax",
  xai: "xAI",
  github: "GitHub",
};

/** A provider's id as its name: its own spelling when known, else with a capital first letter. */
export function providerName(id: string): string {
  return PROVIDER_NAMES[id.toLowerCase()] ?? id.charAt(0).toUpperCase() + id.slice(1);
}
