// The tasks page's pure rules: health, durations, times, order and filters.
import type { TFunction } from "i18next";
import type { Execution, Task } from "./task-commands";

/** 100 without runs; else the share of runs without error, never below 0. */
export function taskHealth(task: Pick<Task, "runCount" | "errorCount">): number {
  if (task.runCount === 0) return 100;
  return Math.max(0, ((task.runCount - task.errorCount) / task.runCount) * 100);
}

/** "--", "999ms", "1.5s" or "1m 1s". */
export function formatDuration(ms: number | undefined): string {
  if (ms === undefined || !Number.isFinite(ms) || ms <= 0) return "--";
  if (ms < 1000) return `${ms}ms`;
  if (ms < 60_000) return `${(ms / 1000).toFixed(1)}s`;
  return `${Math.floor(ms / 60_000)}m ${Math.floor((ms % 60_000) / 1000)}s`;
}

/** Month, day, hour and minute in the zh-CN form, or the fallback. */
export function formatTime(value: string | undefined, fallback = "未产生记录"): string {
  if (!value) return fallback;
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return fallback;
  return d.toLocaleString("zh-CN", { month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });
}

const SPANS: [unit: "days" | "hours" | "minutes" | "seconds", ms: number][] = [
  ["days", 86_400_000],
  ["hours", 3_600_000],
  ["minutes", 60_000],
  ["seconds", 1000],
];

/**
 * The schedule as a person reads it: the task view writes a repeat as
 * "every 3600000ms" (or "interval ...ms") and a single run as "at " and its
 * time; those read "每 1 小时" and "单次：12/20 22:41" (the year shown when it
 * is not this one). A cron expression stays as it is written.
 */
export function scheduleText(schedule: string, t: TFunction, now = new Date()): string {
  const repeat = /^(?:every|interval) (\d+)ms$/.exec(schedule);
  if (repeat) {
    const ms = Number(repeat[1]);
    const [unit, size] = SPANS.find(([, size]) => ms >= size && ms % size === 0) ?? (["ms", 1] as const);
    return t("scheduled_tasks.shown.every", { span: t(`scheduled_tasks.shown.span.${unit}`, { count: ms / size }) });
  }
  const once = /^at (.+)$/.exec(schedule);
  const at = once ? new Date(once[1]) : null;
  if (at && !Number.isNaN(at.getTime())) {
    const year = at.getFullYear() === now.getFullYear() ? {} : ({ year: "numeric" } as const);
    const shown = at.toLocaleString("zh-CN", { ...year, month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });
    return t("scheduled_tasks.shown.once_at", { time: shown });
  }
  return schedule;
}

function time(value: string | undefined): number {
  const t = value ? new Date(value).getTime() : NaN;
  return Number.isNaN(t) ? NaN : t;
}

/** Running first, enabled before disabled, sooner next run first (none last), newest change first. */
export function sortTasks<T extends Task>(tasks: readonly T[]): T[] {
  return [...tasks].sort((a, b) => {
    if ((a.status === "running") !== (b.status === "running")) return a.status === "running" ? -1 : 1;
    if (a.enabled !== b.enabled) return a.enabled ? -1 : 1;
    const an = time(a.nextRun);
    const bn = time(b.nextRun);
    if (Number.isNaN(an) !== Number.isNaN(bn)) return Number.isNaN(an) ? 1 : -1;
    if (!Number.isNaN(an) && an !== bn) return an - bn;
    return (time(b.updatedAt) || 0) - (time(a.updatedAt) || 0);
  });
}

export interface TaskFilter {
  search: string;
  status: "all" | Task["status"];
  enabled: "all" | "enabled" | "disabled";
}

export function filterTasks<T extends Task>(tasks: readonly T[], f: TaskFilter): T[] {
  const q = f.search.trim().toLowerCase();
  return tasks.filter((t) => {
    if (f.status !== "all" && t.status !== f.status) return false;
    if (f.enabled === "enabled" && !t.enabled) return false;
    if (f.enabled === "disabled" && t.enabled) return false;
    if (!q) return true;
    return [t.name, t.command, t.description ?? "", t.id].some((s) => s.toLowerCase().includes(q));
  });
}

export type RunSort = "newest" | "oldest" | "duration_desc";

export function filterRuns(
  runs: readonly Execution[],
  taskName: (taskId: string) => string,
  search: string,
  status: "all" | Execution["status"],
  sort: RunSort,
): Execution[] {
  const q = search.trim().toLowerCase();
  const kept = runs.filter((r) => {
    if (status !== "all" && r.status !== status) return false;
    if (!q) return true;
    return [taskName(r.taskId), r.output ?? "", r.error ?? "", r.id].some((s) => s.toLowerCase().includes(q));
  });
  return kept.sort((a, b) => {
    if (sort === "duration_desc") return (b.duration ?? 0) - (a.duration ?? 0);
    const d = (time(a.startTime) || 0) - (time(b.startTime) || 0);
    return sort === "oldest" ? d : -d;
  });
}

/** A task as the page shows it now: `interrupted` when a run it reports cannot be going on. */
export type ShownTask = Task & { interrupted?: boolean };

/**
 * The tasks as they stand at `now`. Only a running gateway runs tasks: while
 * it is stopped, a task it left running was cut off (shown as interrupted, no
 * longer running) and no next run is coming. A next run already past is none.
 */
export function tasksNow(tasks: readonly Task[], gatewayStopped: boolean, now: number): ShownTask[] {
  return tasks.map((task) => {
    const next = time(task.nextRun);
    const nextRun = gatewayStopped || Number.isNaN(next) || next < now ? undefined : task.nextRun;
    if (gatewayStopped && task.status === "running") return { ...task, status: "idle", interrupted: true, nextRun };
    return nextRun === task.nextRun ? task : { ...task, nextRun };
  });
}

/** The enabled task whose next run comes first. */
export function nextWindow(tasks: readonly Task[]): Task | undefined {
  let best: Task | undefined;
  for (const t of tasks) {
    const n = time(t.nextRun);
    if (!t.enabled || Number.isNaN(n)) continue;
    if (best === undefined || n < time(best.nextRun)) best = t;
  }
  return best;
}

/** Line breaks as blanks, at most 100 characters. */
export function outputPreview(text: string): string {
  return text.replace(/\r?\n/g, " ").slice(0, 100);
}
