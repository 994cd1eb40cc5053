// The cost page: what the agent's model use cost over a day, a week or a
// month, the month's budget use, trends and breakdowns, suggestions, prices and
// the budget settings.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { AlertTriangle, ArrowDownRight, ArrowUpRight, CheckCircle2, Coins, Cpu, Download, PiggyBank, RefreshCw, Settings, Sparkles, Tags } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Progress } from "@/components/ui/progress";
import type { BudgetAlert } from "@/lib/commands";
import { BudgetConfigDialog } from "./BudgetConfigDialog";
import { CostTrendChart } from "./CostTrendChart";
import { costChange, money, moneyPair, num, RANGES, tokenFigure, type CostRange } from "./cost-logic";
import { useCostData } from "./useCostData";
import { runtimeKey } from "@/i18n";

const COLOURS = {
  blue: "bg-sky-50 text-sky-700 dark:bg-sky-500/10",
  purple: "bg-violet-50 text-violet-600 dark:bg-violet-500/10",
  emerald: "bg-emerald-50 text-emerald-700 dark:bg-emerald-500/10",
  orange: "bg-orange-50 text-orange-700 dark:bg-orange-500/10",
};

function CostStatCard({
  title,
  value,
  icon: Icon,
  colour,
  change,
  note,
  testId,
}: {
  title: string;
  value: string;
  icon: LucideIcon;
  colour: keyof typeof COLOURS;
  /** Percent against the previous period; none when it cannot be told. */
  change: number | null;
  /** A line under the value. */
  note?: string;
  testId: string;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3 rounded-[28px] border border-slate-100 bg-white p-5 dark:border-slate-800 dark:bg-slate-900" data-testid={testId}>
      <div className="flex items-center justify-between">
        <span className={cn("flex h-10 w-10 items-center justify-center rounded-2xl", COLOURS[colour])}>
          <Icon size={20} aria-hidden="true" />
        </span>
        {change !== null && (
          <span
            data-testid="stat-change"
            className={cn(
              "flex items-center gap-0.5 rounded-full px-2 py-0.5 text-xs font-semibold",
              change > 0
                ? "bg-rose-50 text-rose-700 dark:bg-rose-500/15 dark:text-rose-200"
                : "bg-emerald-50 text-emerald-700 dark:bg-emerald-500/15 dark:text-emerald-200",
            )}
          >
            {change > 0 ? <ArrowUpRight size={12} aria-hidden="true" /> : <ArrowDownRight size={12} aria-hidden="true" />}
            {Math.abs(change).toFixed(1)}%
          </span>
        )}
      </div>
      <div className="min-w-0">
        <p className="text-xs text-slate-600 dark:text-slate-300">{title}</p>
        <p className="font-mono text-2xl font-bold text-slate-900 dark:text-white" data-testid="stat-value">
          {value}
        </p>
        {note && (
          <p className="text-[11px] text-slate-500 dark:text-slate-400" data-testid="stat-note">
            {note}
          </p>
        )}
        {change !== null && <p className="text-[11px] text-slate-500 dark:text-slate-400">{t("cost.stats.vs_prev")}</p>}
      </div>
    </div>
  );
}

// The secondary buttons' text, 4.5:1 on their cream fill; on the dark page a dark fill.
const SECONDARY_DARK = "text-orange-700 dark:bg-orange-500/15 dark:text-orange-200 dark:hover:bg-orange-500/25";

/** An alert in the user's language, from its figures; the back end's own text otherwise. */
function alertText(alert: BudgetAlert, t: TFunction) {
  const title = t(`cost.alerts.title_${alert.type === "critical" ? "critical" : "warning"}`);
  if (typeof alert.spend !== "number" || typeof alert.limit !== "number") return { title, message: alert.message };
  const [spend, limit] = moneyPair(alert.spend, alert.limit);
  return {
    title,
    message: t("cost.alerts.message", {
      period: t(runtimeKey(`cost.alerts.periods.${alert.period}`)),
      spend,
      limit,
      use: alert.currentUsage.toFixed(1),
    }),
  };
}

export default function CostPage() {
  const { t } = useTranslation();
  const [range, setRange] = useState<CostRange>("week");
  const [dialogOpen, setDialogOpen] = useState(false);
  const data = useCostData(range);
  const { figures } = data;
  const openAlert = data.alerts.find((a) => !a.acknowledged);
  const prices = data.providerCosts
    .flatMap((p) => Object.entries(p.models).map(([name, m]) => ({ provider: p.provider, name, ...m })))
    .slice(0, 9);
  const budgetUse = Number.isFinite(figures.budgetUse) ? figures.budgetUse : 0;
  const shownAlert = openAlert ? alertText(openAlert, t) : null;
  return (
    <div className="flex flex-col gap-6 p-6" data-testid="cost-page">
      <header className="flex flex-wrap items-center justify-between gap-4">
        <div className="min-w-0">
          <h1 className="text-2xl font-bold text-slate-900 dark:text-white">{t("cost.title")}</h1>
          <p className="text-sm text-slate-600 dark:text-slate-300">{t("cost.subtitle")}</p>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button variant="outline" icon={<Settings size={16} />} onClick={() => setDialogOpen(true)} data-testid="open-budget">
            {t("cost.actions.settings")}
          </Button>
          <Button
            variant="secondary"
            className={SECONDARY_DARK}
            icon={<RefreshCw size={16} className={data.loading ? "animate-spin" : undefined} />}
            disabled={data.loading}
            data-testid="cost-refresh"
            onClick={() => void data.refresh()}
          >
            {t("cost.actions.refresh")}
          </Button>
        </div>
      </header>

      {openAlert && shownAlert && (
        <section
          role="alert"
          data-testid="budget-alert"
          data-alert-id={openAlert.id}
          className={cn(
            "flex flex-wrap items-center justify-between gap-4 rounded-[28px] p-5",
            openAlert.type === "critical"
              ? "bg-rose-50 text-rose-900 dark:bg-rose-500/15 dark:text-rose-100"
              : "bg-amber-50 text-amber-900 dark:bg-amber-500/15 dark:text-amber-100",
          )}
        >
          <div className="flex min-w-0 items-start gap-3">
            <AlertTriangle className="shrink-0" aria-hidden="true" />
            <div className="min-w-0">
              <p className="font-semibold">{shownAlert.title}</p>
              <p className="text-sm">{shownAlert.message}</p>
            </div>
          </div>
          <Button variant="secondary" size="sm" className={SECONDARY_DARK} onClick={() => void data.acknowledgeAlert(openAlert.id)}>
            {t("cost.actions.acknowledge")}
          </Button>
        </section>
      )}

      <div className="flex flex-wrap items-center justify-between gap-4">
        <div className="flex rounded-2xl bg-slate-100 p-1 dark:bg-slate-800" role="tablist">
          {RANGES.map((r) => (
            <button
              key={r}
              role="tab"
              aria-selected={range === r}
              data-testid={`range-${r}`}
              onClick={() => setRange(r)}
              className={cn(
                "rounded-xl px-4 py-1.5 text-sm font-semibold",
                range === r ? "bg-white text-orange-700 shadow dark:bg-slate-900 dark:text-orange-300" : "text-slate-600 dark:text-slate-300",
              )}
            >
              {t(`cost.ranges.${r}`)}
            </button>
          ))}
        </div>
        <div className="flex min-w-[260px] items-center gap-3">
          {/* Whatever the range, the budget's use is the month's. */}
          <span className="whitespace-nowrap text-xs text-slate-600 dark:text-slate-300" data-testid="budget-use-label">
            {t("cost.budget_progress")}
            {t("cost.shown.of_month")}
          </span>
          {/* The bar stops at its end; the figure says how far past it the month went. */}
          <Progress value={Math.min(100, budgetUse)} className="h-2 flex-1 bg-slate-100 dark:bg-slate-800" indicatorClassName="bg-orange-500" />
          <span className="font-mono text-sm font-semibold" data-testid="budget-use">
            {budgetUse.toFixed(1)}%
          </span>
        </div>
      </div>

      {/* The four figures stand in one row where they fit, else two by two, never three and one. */}
      <div className="@container">
        <div className="grid grid-cols-1 gap-4 @sm:grid-cols-2 @3xl:grid-cols-4" data-testid="cost-stats">
          {(
            [
              {
                testId: "stat-cost",
                title: t("cost.stats.monthly_projected"),
                value: money(num(data.analytics?.predictions.nextMonth)),
                note: t("cost.stats.range_total", { range: t(`cost.ranges.${range}`), value: money(figures.totalCost) }),
                icon: Coins,
                colour: "blue",
                change: costChange(data.analytics, range),
              },
              { testId: "stat-tokens", title: t("cost.stats.token_usage"), value: tokenFigure(figures.totalTokens), icon: Cpu, colour: "purple", change: null },
              { testId: "stat-savings", title: t("cost.stats.potential_savings"), value: money(figures.potentialSavings), icon: PiggyBank, colour: "emerald", change: null },
              { testId: "stat-average", title: t("cost.stats.average_cost"), value: money(figures.averagePerMillion), icon: Tags, colour: "orange", change: null },
            ] satisfies Parameters<typeof CostStatCard>[0][]
          ).map((stat) => (
            <CostStatCard key={stat.testId} {...stat} />
          ))}
        </div>
      </div>

      <section className="rounded-[28px] border border-slate-100 bg-white p-6 dark:border-slate-800 dark:bg-slate-900">
        <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
          <h3 className="text-base font-semibold">{t("cost.sections.trends")}</h3>
          <div className="flex gap-2">
            {(["csv", "json"] as const).map((format) => (
              <Button
                key={format}
                size="sm"
                variant="outline"
                icon={<Download size={14} />}
                disabled={data.exporting}
                data-testid={`export-${format}`}
                onClick={() => void data.exportReport(format)}
              >
                {t(`cost.export.${format}`)}
              </Button>
            ))}
          </div>
        </div>
        <CostTrendChart analytics={data.analytics} range={range} loading={data.loading} />
      </section>

      <div className="grid grid-cols-[repeat(auto-fit,minmax(min(100%,22rem),1fr))] gap-6">
        <section className="rounded-[28px] border border-slate-100 bg-white p-6 dark:border-slate-800 dark:bg-slate-900">
          <h3 className="mb-4 text-base font-semibold">{t("cost.sections.optimizations")}</h3>
          {data.optimizations.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-8 text-slate-500 dark:text-slate-400">
              <Sparkles aria-hidden="true" />
              {t("cost.optimizations.empty")}
            </div>
          ) : (
            <ul className="flex flex-col gap-3">
              {data.optimizations.map((o) => (
                <li key={o.id} className="flex flex-col gap-1 rounded-2xl bg-slate-50 p-4 dark:bg-slate-800" data-testid="optimization">
                  <div className="flex items-center justify-between gap-2">
                    <span className="flex items-center gap-1 font-semibold">
                      {o.implemented && <CheckCircle2 size={16} className="text-emerald-500" aria-hidden="true" />}
                      {t(`cost.optimizations.items.${o.type}.title`, { defaultValue: o.title })}
                    </span>
                    <span className="font-mono text-sm text-emerald-700 dark:text-emerald-300">-{money(o.estimatedSavings)}</span>
                  </div>
                  <p className="text-xs text-slate-600 dark:text-slate-300">
                    {t(`cost.optimizations.items.${o.type}.description`, { defaultValue: o.description })}
                  </p>
                  {!o.implemented && (
                    <Button size="sm" variant="outline" className="self-start" onClick={() => void data.applyOptimization(o.id)}>
                      {t("cost.actions.apply")}
                    </Button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>

        <section className="rounded-[28px] border border-slate-100 bg-white p-6 dark:border-slate-800 dark:bg-slate-900">
          <div className="mb-1 flex items-center justify-between">
            <h3 className="text-base font-semibold">{t("cost.sections.pricing")}</h3>
            <Badge className="whitespace-nowrap bg-emerald-50 text-emerald-700 dark:border-emerald-500/30 dark:bg-emerald-500/15 dark:text-emerald-200">{t("cost.pricing.badge")}</Badge>
          </div>
          <p className="mb-4 text-xs text-slate-500 dark:text-slate-400">{t("cost.pricing_reference.unit")}</p>
          {prices.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-8 text-slate-500 dark:text-slate-400">
              <Tags aria-hidden="true" />
              {t("cost.pricing.empty")}
            </div>
          ) : (
            <div className="grid grid-cols-[repeat(auto-fill,minmax(9rem,1fr))] gap-3" data-testid="price-grid">
              {prices.map((m) => (
                <div key={`${m.provider}/${m.name}`} className="flex min-w-0 flex-col gap-1 rounded-2xl bg-slate-50 p-3 text-xs dark:bg-slate-800" data-testid="price">
                  <span className="break-words font-semibold">{m.name}</span>
                  <Badge className="self-start whitespace-nowrap">
                    {m.contextWindow > 128_000 ? t("cost.pricing.deep_context") : t("cost.pricing.standard")}
                  </Badge>
                  <span>
                    {t("cost.pricing.input")} {money(m.inputCostPer1M)}
                  </span>
                  <span>
                    {t("cost.pricing.output")} {money(m.outputCostPer1M)}
                  </span>
                </div>
              ))}
            </div>
          )}
        </section>
      </div>

      <BudgetConfigDialog open={dialogOpen} onOpenChange={setDialogOpen} config={data.budgetConfig} onSave={data.saveBudgetConfig} />
    </div>
  );
}
