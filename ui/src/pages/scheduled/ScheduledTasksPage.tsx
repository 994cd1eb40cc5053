// The scheduled tasks page: OpenClaw's jobs as task cards with their counts,
// per-task and batch actions, the recent runs, and the create/edit form.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { CalendarClock, Download, Plus, RefreshCw, Upload } from "lucide-react";
import { Button, buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { useServiceStatus } from "@/stores/service-status";
import { ExecutionDetailDialog, ExecutionHistory } from "./ExecutionHistory";
import { TaskFormDialog } from "./TaskFormDialog";
import type { Execution, Task, TaskInput } from "./task-commands";
import { tasksNow, type TaskFilter } from "./task-format";
import { TaskOverview } from "./TaskOverview";
import { BusyLine, TaskSummary } from "./TaskSummary";
import { RUNS_LIMIT, useScheduledTasks } from "./useScheduledTasks";
import { useTaskBatch } from "./useTaskBatch";
import { useTaskRuns } from "./useTaskRuns";

// How often the page asks whether the gateway runs (as the frame does).
const STATUS_POLL_MS = 5000;

export default function ScheduledTasksPage() {
  const { t } = useTranslation();
  const hook = useScheduledTasks();
  const { stats, loading, error, busy } = hook;
  // Only a running gateway runs tasks; what it last wrote is not what goes on now.
  const gatewayStopped = useServiceStatus(STATUS_POLL_MS)?.running === false;
  const tasks = useMemo(() => tasksNow(hook.tasks, gatewayStopped, Date.now()), [hook.tasks, gatewayStopped]);
  const [tab, setTab] = useState<"overview" | "history">("overview");
  const [filter, setFilter] = useState<TaskFilter>({ search: "", status: "all", enabled: "all" });
  const [historySearch, setHistorySearch] = useState("");
  const [editing, setEditing] = useState<Task | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [detail, setDetail] = useState<Execution | null>(null);
  const { runs, loading: runsLoading, loadRuns } = useTaskRuns(hook.getExecutions);
  const { selected, setSelected, select, triggering, trigger, batchExecute, batchToggle, batchDelete, deleteOne } = useTaskBatch(hook, loadRuns);
  const taskName = (id: string) => tasks.find((x) => x.id === id)?.name ?? id;

  const confirmDelete = async () => {
    const id = deleting;
    setDeleting(null);
    if (id) await deleteOne(id);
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
          <Button variant="ghost" icon={<Upload size={16} />} onClick={() => void hook.importFromFile()} data-testid="task-import">
            {t("scheduled_tasks.import")}
          </Button>
          <Button variant="ghost" icon={<Download size={16} />} onClick={() => void hook.exportToFile(selected.size > 0 ? [...selected] : null)} data-testid="task-export">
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
      {gatewayStopped && (
        <div
          role="status"
          data-testid="tasks-gateway-stopped"
          className="rounded-2xl bg-amber-50 px-4 py-3 text-sm text-amber-900 dark:bg-amber-500/15 dark:text-amber-100"
        >
          {t("scheduled_tasks.gateway_stopped.notice")}
        </div>
      )}
      {error && <div className="rounded-2xl bg-rose-50 p-4 text-sm text-rose-700" role="alert">{error}</div>}

      <TaskSummary tasks={tasks} stats={stats} gatewayStopped={gatewayStopped} />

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
              tab === id ? "bg-orange-700 text-white" : "bg-white text-slate-700 dark:bg-slate-900 dark:text-slate-200",
            )}
          >
            {t(`scheduled_tasks.tabs.${id}`)}
          </button>
        ))}
        {selected.size > 0 && (
          <div className="ml-auto flex flex-wrap items-center gap-2 text-sm">
            <span>{t("scheduled_tasks.selected_count", { count: selected.size })}</span>
            <KitButton size="sm" variant="secondary" className={buttonVariants({ variant: "secondary", size: "sm" })} onClick={batchExecute}>
              {t("scheduled_tasks.batch_execute")}
            </KitButton>
            <KitButton size="sm" variant="outline" className={buttonVariants({ variant: "outline", size: "sm" })} onClick={batchToggle}>
              {t("scheduled_tasks.batch_toggle")}
            </KitButton>
            <KitButton size="sm" variant="destructive" className={buttonVariants({ variant: "danger", size: "sm" })} onClick={batchDelete}>
              {t("scheduled_tasks.batch_delete")}
            </KitButton>
          </div>
        )}
      </div>

      {tab === "overview" ? (
        <TaskOverview
          tasks={tasks}
          gatewayStopped={gatewayStopped}
          loading={loading}
          filter={filter}
          onFilter={setFilter}
          selected={selected}
          triggering={triggering}
          onSelect={select}
          onSelectOnly={(ids) => setSelected(new Set(ids))}
          onHistory={(id) => {
            setTab("history");
            setHistorySearch(id);
            void loadRuns();
          }}
          onEdit={(task) => {
            setEditing(task);
            setFormOpen(true);
          }}
          onTrigger={(id) => void trigger(id)}
          onDuplicate={(id) => void hook.duplicateTask(id).catch(() => {})}
          onDelete={setDeleting}
          onToggle={(id) => void hook.toggleTask(id).catch(() => {})}
        />
      ) : (
        <ExecutionHistory
          runs={runs}
          limit={RUNS_LIMIT}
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
            <DialogDescription data-testid="task-delete-description">
              {t("scheduled_tasks.delete_task.description", { name: deleting ? taskName(deleting) : "" })}
            </DialogDescription>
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
