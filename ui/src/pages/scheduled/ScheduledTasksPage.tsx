// The scheduled tasks page: OpenClaw's jobs as task cards with their counts,
// per-task and batch actions, the recent runs, and the create/edit form.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CalendarClock, Copy, Download, History, Pencil, Play, Plus, RefreshCw, Trash2, Upload } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Skeleton } from "@/components/ui/skeleton";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { toast } from "@/stores/toast-store";
import { ExecutionDetailDialog, ExecutionHistory } from "./ExecutionHistory";
import { TaskFormDialog } from "./TaskFormDialog";
import { taskCommands, type Execution, type Task, type TaskInput } from "./task-commands";
import { filterTasks, formatTime, nextWindow, sortTasks, taskHealth, type TaskFilter } from "./task-format";
import { useScheduledTasks, type Busy } from "./useScheduledTasks";

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

function BusyLine({ busy }: { busy: Busy | null }) {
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

function StatusBadge({ status }: { status: Task["status"] }) {
  const { t } = useTranslation();
  const styles: Record<Task["status"], string> = {
    running: "bg-sky-100 text-sky-700",
    success: "bg-emerald-100 text-emerald-700",
    error: "bg-rose-100 text-rose-700",
    idle: "bg-slate-100 text-slate-600",
  };
  const keys: Record<Task["status"], string> = {
    running: "scheduled_tasks.task_status.running",
    success: "scheduled_tasks.task_status.recent_success",
    error: "scheduled_tasks.task_status.recent_error",
    idle: "scheduled_tasks.task_status.idle",
  };
  return (
    <Badge className={styles[status]} data-testid="task-status" data-status={status}>
      {t(keys[status])}
    </Badge>
  );
}

interface CardProps {
  task: Task;
  index: number;
  selected: boolean;
  triggering: boolean;
  onSelect: (on: boolean) => void;
  onHistory: () => void;
  onEdit: () => void;
  onTrigger: () => void;
  onDuplicate: () => void;
  onDelete: () => void;
  onToggle: () => void;
}

function TaskCard({ task, index, selected, triggering, onSelect, onHistory, onEdit, onTrigger, onDuplicate, onDelete, onToggle }: CardProps) {
  const { t } = useTranslation();
  const preview = task.command.length > 48 ? `${task.command.slice(0, 48)}…` : task.command;
  const health = Math.round(taskHealth(task));
  return (
    <article
      data-testid="task-card"
      data-task-id={task.id}
      style={{ animationDelay: `${index * 0.03}s` }}
      className="flex min-w-0 flex-col gap-4 rounded-[28px] border border-slate-100 bg-white p-5 dark:border-slate-800 dark:bg-slate-900"
    >
      <div className="flex items-start gap-3">
        <input
          type="checkbox"
          checked={selected}
          aria-label={selected ? t("scheduled_tasks.card.uncheck_task") : t("scheduled_tasks.card.check_task")}
          onChange={(e) => onSelect(e.target.checked)}
        />
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-2">
            <h3 className="min-w-0 break-words font-bold" data-testid="task-name">{task.name}</h3>
            <StatusBadge status={task.status} />
            <Badge className={cn("whitespace-nowrap", task.enabled ? "bg-orange-100 text-orange-700" : "bg-slate-100 text-slate-600")}>
              {task.enabled ? t("scheduled_tasks.card.enabled") : t("scheduled_tasks.card.disabled")}
            </Badge>
          </div>
          <p className="line-clamp-2 break-words text-sm text-slate-600 dark:text-slate-300">{task.description ?? task.command}</p>
        </div>
      </div>
      <div className="-my-2 flex flex-wrap justify-end gap-1" data-testid="task-actions">
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.view_history")} onClick={onHistory}><History size={14} aria-hidden="true" /></Button>
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.edit_task")} onClick={onEdit} data-testid="task-edit"><Pencil size={14} aria-hidden="true" /></Button>
          <Button
            size="sm"
            variant="ghost"
            title={t("scheduled_tasks.card.trigger_task")}
            data-testid="task-trigger"
            disabled={triggering || task.status === "running"}
            onClick={onTrigger}
          >
            <Play size={14} aria-hidden="true" className={triggering ? "animate-spin" : ""} />
          </Button>
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.duplicate_task")} onClick={onDuplicate}><Copy size={14} aria-hidden="true" /></Button>
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.delete_task")} onClick={onDelete}><Trash2 size={14} aria-hidden="true" /></Button>
      </div>
      <div className="min-w-0 rounded-2xl bg-slate-50 p-3 text-xs dark:bg-slate-800">
        <div className="break-words">
          {t("scheduled_tasks.card.schedule")}: <code data-testid="task-schedule">{task.schedule}</code>
        </div>
        <div className="break-words text-slate-600 dark:text-slate-300">
          {t("scheduled_tasks.card.command_preview")}
          <span data-testid="task-command">{preview}</span>
        </div>
      </div>
      <div className="grid grid-cols-[repeat(auto-fit,minmax(6.5rem,1fr))] gap-3 text-xs">
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.next_run")}</div>
          <div className="font-bold">{formatTime(task.nextRun, "--")}</div>
          <div className="text-slate-500 dark:text-slate-400">{task.enabled ? t("scheduled_tasks.card.scheduled_estimate") : t("scheduled_tasks.card.disabled_task")}</div>
        </div>
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.last_run")}</div>
          <div className="font-bold">{formatTime(task.lastRun, t("scheduled_tasks.card.never_run"))}</div>
          <div className="text-slate-500 dark:text-slate-400" data-testid="task-runs">{t("scheduled_tasks.card.total_runs", { count: task.runCount })}</div>
        </div>
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.health")}</div>
          <div className="font-bold" data-testid="task-health">{task.runCount === 0 ? t("scheduled_tasks.no_rate") : `${health}%`}</div>
          <div className="text-slate-500 dark:text-slate-400">
            {task.errorCount > 0 ? t("scheduled_tasks.card.error_count", { count: task.errorCount }) : t("scheduled_tasks.card.no_errors")}
          </div>
        </div>
      </div>
      <Button size="sm" variant={task.enabled ? "outline" : "secondary"} onClick={onToggle} data-testid="task-toggle">
        {task.enabled ? t("scheduled_tasks.card.disable") : t("scheduled_tasks.card.enable")}
      </Button>
    </article>
  );
}

export default function ScheduledTasksPage() {
  const { t } = useTranslation();
  const hook = useScheduledTasks();
  const { tasks, stats, loading, error, busy } = hook;
  const [tab, setTab] = useState<"overview" | "history">("overview");
  const [filter, setFilter] = useState<TaskFilter>({ search: "", status: "all", enabled: "all" });
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [triggering, setTriggering] = useState<Set<string>>(new Set());
  const [runs, setRuns] = useState<Execution[]>([]);
  const [runsLoading, setRunsLoading] = useState(false);
  const [historySearch, setHistorySearch] = useState("");
  const [editing, setEditing] = useState<Task | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [detail, setDetail] = useState<Execution | null>(null);

  const loadRuns = useCallback(async () => {
    if (!isDesktopShell()) return;
    setRunsLoading(true);
    setRuns(await hook.getExecutions());
    setRunsLoading(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => void loadRuns(), [loadRuns]);

  const visible = useMemo(() => filterTasks(sortTasks(tasks), filter), [tasks, filter]);
  const taskName = (id: string) => tasks.find((x) => x.id === id)?.name ?? id;
  const allVisibleSelected = visible.length > 0 && visible.every((x) => selected.has(x.id));
  const next = nextWindow(tasks);
  const disabledCount = tasks.filter((x) => !x.enabled).length;
  const rate = stats.successRate !== null && Number.isFinite(stats.successRate) ? `${Math.round(stats.successRate)}%` : t("scheduled_tasks.no_rate");

  const trigger = async (id: string) => {
    setTriggering((s) => new Set(s).add(id));
    try {
      await hook.triggerTask(id, () => void loadRuns());
    } catch {
      // the toast has told
    } finally {
      setTriggering((s) => {
        const n = new Set(s);
        n.delete(id);
        return n;
      });
      void loadRuns();
    }
  };

  // One after another: every change of the gateway or the file waits for the previous one.
  const sequentially = async (ids: string[], step: (id: string) => Promise<unknown>) => {
    let failed = false;
    for (const id of ids) {
      try {
        await step(id);
      } catch {
        failed = true;
      }
    }
    return !failed;
  };

  const batchExecute = async () => {
    if (selected.size === 0 || !window.confirm(t("scheduled_tasks.confirm_batch_trigger", { count: selected.size }))) return;
    await Promise.allSettled([...selected].map(trigger));
    setSelected(new Set());
  };
  const batchToggle = async () => {
    if (await sequentially([...selected], hook.toggleTask)) {
      setSelected(new Set());
      await hook.reloadTasks();
    }
  };
  const batchDelete = async () => {
    if (selected.size === 0 || !window.confirm(t("scheduled_tasks.confirm_batch_delete", { count: selected.size }))) return;
    if (await sequentially([...selected], hook.deleteTask)) {
      setSelected(new Set());
      await Promise.all([hook.reloadTasks(), loadRuns()]);
    }
  };
  const confirmDelete = async () => {
    const id = deleting;
    setDeleting(null);
    if (!id) return;
    try {
      await hook.deleteTask(id);
    } catch {
      return;
    }
    setSelected((s) => {
      const n = new Set(s);
      n.delete(id);
      return n;
    });
    await Promise.all([hook.reloadTasks(), loadRuns()]);
  };
  const submit = async (input: TaskInput) => {
    if (editing) {
      await hook.updateTask(editing.id, input);
    } else {
      await hook.createTask(input);
    }
    setFormOpen(false);
    setEditing(null);
    await Promise.all([hook.reloadTasks(), loadRuns()]);
  };

  // Through the native dialogs: the tasks shown (all of them) to a JSON file,
  // and tasks from one.
  const exportTasks = async () => {
    try {
      const path = await invoke("plugin:dialog|save", { options: { filters: JSON_FILTER, defaultPath: "openclaw-tasks.json" } });
      if (path === null) return;
      const ids = selected.size > 0 ? [...selected] : null;
      const written = await taskCommands.exportTasks(path, ids);
      toast.success(t("scheduled_tasks.toasts.exported", { count: ids ? ids.length : tasks.length, path: written }));
    } catch (e) {
      toast.error(`${t("scheduled_tasks.toasts.export_failed")}: ${errorText(e)}`);
    }
  };
  const importTasks = async () => {
    try {
      const chosen = await invoke("plugin:dialog|open", { options: { multiple: false, filters: JSON_FILTER } });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      await hook.importTasks(path);
    } catch {
      // the toast has told
    }
  };

  const select =
    "min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-800 placeholder:text-slate-500 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:placeholder:text-slate-400 dark:[color-scheme:dark]";
  return (
    <div className="flex flex-col gap-6 p-6" data-testid="scheduled-page">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex min-w-0 items-center gap-3">
          <CalendarClock className="shrink-0 text-orange-500" aria-hidden="true" />
          <div className="min-w-0">
            <h1 className="text-xl font-bold">{t("scheduled_tasks.title")}</h1>
            <p className="text-sm text-slate-600 dark:text-slate-300">{t("scheduled_tasks.description")}</p>
          </div>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button variant="ghost" icon={<Upload size={16} />} onClick={() => void importTasks()} data-testid="task-import">
            {t("scheduled_tasks.import")}
          </Button>
          <Button variant="ghost" icon={<Download size={16} />} onClick={() => void exportTasks()} data-testid="task-export">
            {t("scheduled_tasks.export")}
          </Button>
          <Button
            variant="outline"
            disabled={loading}
            icon={<RefreshCw size={16} className={loading ? "animate-spin" : ""} />}
            onClick={async () => {
              await hook.refreshTasks();
              await loadRuns();
            }}
          >
            {t("scheduled_tasks.refresh")}
          </Button>
          <Button
            icon={<Plus size={16} />}
            data-testid="task-create"
            onClick={() => {
              setEditing(null);
              setFormOpen(true);
            }}
          >
            {t("scheduled_tasks.create_task")}
          </Button>
        </div>
      </div>

      <BusyLine busy={busy} />
      {error && <div className="rounded-2xl bg-rose-50 p-4 text-sm text-rose-700" role="alert">{error}</div>}

      <div className="grid grid-cols-[repeat(auto-fit,minmax(12rem,1fr))] gap-4" data-testid="task-summary">
        {[
          [t("scheduled_tasks.summary.enabled_coverage"), `${tasks.length - disabledCount}/${tasks.length}`,
            disabledCount > 0 ? t("scheduled_tasks.summary.disabled_tasks", { count: disabledCount }) : t("scheduled_tasks.summary.all_enabled")],
          [t("scheduled_tasks.summary.running_tasks"), String(stats.running),
            stats.running > 0 ? t("scheduled_tasks.summary.has_running_tasks", { count: stats.running }) : t("scheduled_tasks.summary.no_running_tasks")],
          [t("scheduled_tasks.summary.health_rate"), rate,
            stats.totalRuns > 0 ? t("scheduled_tasks.summary.health_desc", { errors: stats.failedRuns, total: stats.totalRuns }) : t("scheduled_tasks.no_runs_yet")],
          [t("scheduled_tasks.summary.next_window"), next ? formatTime(next.nextRun, "--") : "--",
            next ? t("scheduled_tasks.summary.next_task_desc", { name: next.name }) : t("scheduled_tasks.summary.no_next_task")],
        ].map(([label, value, note]) => (
          <div key={label} className="min-w-0 rounded-[28px] bg-white p-5 dark:bg-slate-900">
            <div className="text-xs text-slate-600 dark:text-slate-300">{label}</div>
            <div className="text-2xl font-bold" data-testid="summary-value">{value}</div>
            <div className="text-xs text-slate-500 dark:text-slate-400">{note}</div>
          </div>
        ))}
      </div>

      <div className="flex flex-wrap items-center gap-2">
        {(["overview", "history"] as const).map((id) => (
          <button
            key={id}
            type="button"
            data-testid={`tab-${id}`}
            aria-pressed={tab === id}
            onClick={() => {
              setTab(id);
              if (id === "history") void loadRuns();
            }}
            className={cn(
              "whitespace-nowrap rounded-2xl px-4 py-2 text-sm font-bold",
              tab === id ? "bg-orange-600 text-white" : "bg-white text-slate-700 dark:bg-slate-900 dark:text-slate-200",
            )}
          >
            {t(`scheduled_tasks.tabs.${id}`)}
          </button>
        ))}
        {selected.size > 0 && (
          <div className="ml-auto flex flex-wrap items-center gap-2 text-sm">
            <span>{t("scheduled_tasks.selected_count", { count: selected.size })}</span>
            <Button size="sm" variant="secondary" onClick={batchExecute}>{t("scheduled_tasks.batch_execute")}</Button>
            <Button size="sm" variant="outline" onClick={batchToggle}>{t("scheduled_tasks.batch_toggle")}</Button>
            <Button size="sm" variant="danger" onClick={batchDelete}>{t("scheduled_tasks.batch_delete")}</Button>
          </div>
        )}
      </div>

      {tab === "overview" ? (
        <section className="flex flex-col gap-4">
          <div>
            <h2 className="text-lg font-bold">{t("scheduled_tasks.task_list.title")}</h2>
            <p className="text-sm text-slate-600 dark:text-slate-300">{t("scheduled_tasks.task_list.description")}</p>
          </div>
          <div className="flex flex-wrap gap-2">
            <Button
              size="sm"
              variant="ghost"
              onClick={() => setSelected(allVisibleSelected ? new Set() : new Set(visible.map((x) => x.id)))}
            >
              {allVisibleSelected ? t("scheduled_tasks.deselect_all") : t("scheduled_tasks.select_all_visible")}
            </Button>
            <input
              className={select}
              placeholder={t("scheduled_tasks.search_placeholder")}
              value={filter.search}
              onChange={(e) => setFilter({ ...filter, search: e.target.value })}
            />
            <select aria-label={t("scheduled_tasks.status_filter")} className={select} value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value as TaskFilter["status"] })}>
              <option value="all">{t("scheduled_tasks.history.statuses.all")}</option>
              <option value="idle">{t("scheduled_tasks.task_status.idle")}</option>
              <option value="running">{t("scheduled_tasks.task_status.running")}</option>
              <option value="success">{t("scheduled_tasks.task_status.recent_success")}</option>
              <option value="error">{t("scheduled_tasks.task_status.recent_error")}</option>
            </select>
            <select aria-label={t("scheduled_tasks.enabled_filter")} className={select} value={filter.enabled} onChange={(e) => setFilter({ ...filter, enabled: e.target.value as TaskFilter["enabled"] })}>
              <option value="all">{t("scheduled_tasks.filter.all")}</option>
              <option value="enabled">{t("scheduled_tasks.filter.enabled")}</option>
              <option value="disabled">{t("scheduled_tasks.filter.disabled")}</option>
            </select>
          </div>
          {loading && tasks.length === 0 ? (
            <div className="grid grid-cols-[repeat(auto-fill,minmax(min(100%,24rem),1fr))] gap-4">
              {[0, 1, 2, 3].map((i) => <Skeleton key={i} height="h-40" />)}
            </div>
          ) : visible.length === 0 ? (
            <p className="py-10 text-center text-sm text-slate-600 dark:text-slate-300">{t("scheduled_tasks.no_tasks_found")}</p>
          ) : (
            <div className="grid grid-cols-[repeat(auto-fill,minmax(min(100%,24rem),1fr))] gap-4" data-testid="task-grid">
              {visible.map((task, i) => (
                <TaskCard
                  key={task.id}
                  task={task}
                  index={i}
                  selected={selected.has(task.id)}
                  triggering={triggering.has(task.id)}
                  onSelect={(on) =>
                    setSelected((s) => {
                      const n = new Set(s);
                      if (on) n.add(task.id);
                      else n.delete(task.id);
                      return n;
                    })
                  }
                  onHistory={() => {
                    setTab("history");
                    setHistorySearch(task.id);
                    void loadRuns();
                  }}
                  onEdit={() => {
                    setEditing(task);
                    setFormOpen(true);
                  }}
                  onTrigger={() => void trigger(task.id)}
                  onDuplicate={() => void hook.duplicateTask(task.id).catch(() => {})}
                  onDelete={() => setDeleting(task.id)}
                  onToggle={() => void hook.toggleTask(task.id).catch(() => {})}
                />
              ))}
            </div>
          )}
        </section>
      ) : (
        <ExecutionHistory
          runs={runs}
          loading={runsLoading}
          search={historySearch}
          onSearch={setHistorySearch}
          taskName={taskName}
          onRefresh={() => void loadRuns()}
          onRetry={(id) => void trigger(id)}
          onOpen={setDetail}
        />
      )}

      <TaskFormDialog
        open={formOpen}
        task={editing}
        onClose={() => {
          setFormOpen(false);
          setEditing(null);
        }}
        onSubmit={submit}
      />
      <Dialog open={deleting !== null} onOpenChange={(o) => !o && setDeleting(null)}>
        <DialogContent onClose={() => setDeleting(null)}>
          <DialogHeader>
            <DialogTitle>{t("scheduled_tasks.delete_task.title")}</DialogTitle>
            <DialogDescription>{t("scheduled_tasks.delete_task.description")}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="ghost" onClick={() => setDeleting(null)}>{t("scheduled_tasks.cancel")}</Button>
            <Button variant="danger" onClick={() => void confirmDelete()} data-testid="task-confirm-delete">
              {t("scheduled_tasks.confirm_delete")}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      <ExecutionDetailDialog
        run={detail}
        taskName={detail ? tasks.find((x) => x.id === detail.taskId)?.name : undefined}
        onClose={() => setDetail(null)}
        onRetry={(id) => void trigger(id)}
      />
    </div>
  );
}
