// Above the task list: the change under way, and the four summary figures.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { RefreshCw } from "lucide-react";
import { formatTime, nextWindow } from "./task-format";
import type { Busy, useScheduledTasks } from "./useScheduledTasks";

export function BusyLine({ busy }: { busy: Busy | null }) {
  const { t } = useTranslation();
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (!busy) return;
    const timer = window.setInterval(() => setNow(Date.now()), 500);
    return () => window.clearInterval(timer);
  }, [busy]);
  if (!busy) return null;
  const seconds = Math.max(0, Math.floor((now - busy.since) / 1000));
  return (
    <div role="status" data-testid="task-busy" className="flex items-center gap-2 rounded-2xl bg-sky-50 px-4 py-2 text-sm text-sky-800 dark:bg-sky-500/15 dark:text-sky-200">
      <RefreshCw size={14} className="shrink-0 animate-spin" aria-hidden="true" />
      {t("scheduled_tasks.busy.line", { label: busy.label, seconds })}
    </div>
  );
}

type SummaryProps = Pick<ReturnType<typeof useScheduledTasks>, "tasks" | "stats"> & {
  /** No task runs now, whatever the last statistics counted. */
  gatewayStopped: boolean;
};

export function TaskSummary({ tasks, stats, gatewayStopped }: SummaryProps) {
  const { t } = useTranslation();
  const next = nextWindow(tasks);
  const running = gatewayStopped ? 0 : stats.running;
  const disabledCount = tasks.filter((x) => !x.enabled).length;
  const rate = stats.successRate !== null && Number.isFinite(stats.successRate) ? `${Math.round(stats.successRate)}%` : t("scheduled_tasks.no_rate");
  return (
    <div className="grid grid-cols-[repeat(auto-fit,minmax(12rem,1fr))] gap-4" data-testid="task-summary">
      {[
        [t("scheduled_tasks.summary.enabled_coverage"), `${tasks.length - disabledCount}/${tasks.length}`,
          disabledCount > 0
            ? t("scheduled_tasks.summary.disabled_tasks", { count: disabledCount })
            : tasks.length === 0
              ? t("scheduled_tasks.shown.no_tasks")
              : t("scheduled_tasks.summary.all_enabled")],
        [t("scheduled_tasks.summary.running_tasks"), String(running),
          running > 0
            ? t("scheduled_tasks.summary.has_running_tasks", { count: running })
            : gatewayStopped
              ? t("scheduled_tasks.gateway_stopped.summary_note")
              : t("scheduled_tasks.summary.no_running_tasks")],
        [t("scheduled_tasks.summary.health_rate"), rate,
          stats.totalRuns > 0 ? t("scheduled_tasks.summary.health_desc", { errors: stats.failedRuns, total: stats.totalRuns }) : t("scheduled_tasks.no_runs_yet")],
        [t("scheduled_tasks.summary.next_window"), next ? formatTime(next.nextRun, "--") : "--",
          next
            ? t("scheduled_tasks.summary.next_task_desc", { name: next.name })
            : gatewayStopped
              ? t("scheduled_tasks.gateway_stopped.summary_note")
              : t("scheduled_tasks.summary.no_next_task")],
      ].map(([label, value, note]) => (
        <div key={label} className="min-w-0 rounded-[28px] bg-white p-5 dark:bg-slate-900">
          <div className="text-xs text-slate-600 dark:text-slate-300">{label}</div>
          <div className="text-2xl font-bold" data-testid="summary-value">{value}</div>
          <div className="text-xs text-slate-500 dark:text-slate-400">{note}</div>
        </div>
      ))}
    </div>
  );
}
