// A task card: its name, state, schedule, counts and the actions on it.
import { useTranslation } from "react-i18next";
import { Copy, History, Pencil, Play, Trash2 } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import type { Task } from "./task-commands";
import { formatTime, scheduleText, taskHealth, type ShownTask } from "./task-format";
import type { TextKey } from "@/i18n";

// A run the stopped gateway left unfinished.
const INTERRUPTED = "bg-amber-100 text-amber-900 dark:border-amber-500/30 dark:bg-amber-500/15 dark:text-amber-200";

function StatusBadge({ status, interrupted }: { status: Task["status"]; interrupted?: boolean }) {
  const { t } = useTranslation();
  if (interrupted) {
    return (
      <Badge className={INTERRUPTED} data-testid="task-status" data-status="interrupted">
        {t("scheduled_tasks.gateway_stopped.interrupted")}
      </Badge>
    );
  }
  const styles: Record<Task["status"], string> = {
    running: "bg-sky-100 text-sky-800 dark:border-sky-500/30 dark:bg-sky-500/15 dark:text-sky-200",
    success: "bg-emerald-100 text-emerald-800 dark:border-emerald-500/30 dark:bg-emerald-500/15 dark:text-emerald-200",
    error: "bg-rose-100 text-rose-800 dark:border-rose-500/30 dark:bg-rose-500/15 dark:text-rose-200",
    idle: "bg-slate-100 text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-200",
  };
  const keys: Record<Task["status"], TextKey> = {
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

// The enable button on a disabled task: 4.5:1 on its cream fill, a dark fill on the dark page.
const ENABLE_LOOK = "text-orange-700 dark:bg-orange-500/15 dark:text-orange-200 dark:hover:bg-orange-500/25";

interface CardProps {
  task: ShownTask;
  /** No task runs: the next run's note says so. */
  gatewayStopped: boolean;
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

export function TaskCard({ task, gatewayStopped, index, selected, triggering, onSelect, onHistory, onEdit, onTrigger, onDuplicate, onDelete, onToggle }: CardProps) {
  const { t } = useTranslation();
  const neverRun = task.runCount === 0 && !task.lastRun;
  const preview = task.command.length > 48 ? `${task.command.slice(0, 48)}…` : task.command;
  const commandLabel = t("scheduled_tasks.card.command_preview");
  // A label that ends in a full-width colon carries its own space.
  const commandGap = commandLabel.endsWith("：") ? "" : " ";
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
            <StatusBadge status={task.status} interrupted={task.interrupted} />
            <Badge
              className={cn(
                "whitespace-nowrap",
                task.enabled
                  ? "bg-orange-100 text-orange-800 dark:border-orange-500/30 dark:bg-orange-500/15 dark:text-orange-200"
                  : "bg-slate-100 text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-200",
              )}
            >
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
            title={gatewayStopped ? t("scheduled_tasks.shown.gateway_needed") : t("scheduled_tasks.card.trigger_task")}
            aria-label={t("scheduled_tasks.card.trigger_task")}
            data-testid="task-trigger"
            disabled={triggering || task.status === "running" || gatewayStopped}
            onClick={onTrigger}
          >
            <Play size={14} aria-hidden="true" className={triggering ? "animate-spin" : ""} />
          </Button>
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.duplicate_task")} onClick={onDuplicate}><Copy size={14} aria-hidden="true" /></Button>
          <Button size="sm" variant="ghost" title={t("scheduled_tasks.card.delete_task")} onClick={onDelete}><Trash2 size={14} aria-hidden="true" /></Button>
      </div>
      <div className="min-w-0 rounded-2xl bg-slate-50 p-3 text-xs dark:bg-slate-800">
        <div className="break-words">
          {t("scheduled_tasks.card.schedule")}: <code data-testid="task-schedule" title={task.schedule}>{scheduleText(task.schedule, t)}</code>
        </div>
        <div className="break-words text-slate-600 dark:text-slate-300">
          {commandLabel}
          {commandGap}
          <span data-testid="task-command">{preview}</span>
        </div>
      </div>
      <div className="grid grid-cols-[repeat(auto-fit,minmax(6.5rem,1fr))] gap-3 text-xs">
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.next_run")}</div>
          <div className="font-bold" data-testid="task-next-run">{formatTime(task.nextRun, "--")}</div>
          <div className="text-slate-500 dark:text-slate-400" data-testid="task-next-note">
            {!task.enabled
              ? t("scheduled_tasks.card.disabled_task")
              : gatewayStopped
                ? t("scheduled_tasks.gateway_stopped.card_note")
                : t("scheduled_tasks.card.scheduled_estimate")}
          </div>
        </div>
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.last_run")}</div>
          <div className="font-bold">{formatTime(task.lastRun, t("scheduled_tasks.card.never_run"))}</div>
          <div className="text-slate-500 dark:text-slate-400" data-testid="task-runs">{t("scheduled_tasks.card.total_runs", { count: task.runCount })}</div>
        </div>
        <div>
          <div className="text-slate-600 dark:text-slate-300">{t("scheduled_tasks.card.health")}</div>
          <div className="font-bold" data-testid="task-health">{task.runCount === 0 ? t("scheduled_tasks.no_rate") : `${health}%`}</div>
          <div className="text-slate-500 dark:text-slate-400" data-testid="task-health-note">
            {task.errorCount > 0
              ? t("scheduled_tasks.card.error_count", { count: task.errorCount })
              : neverRun
                ? t("scheduled_tasks.shown.not_run_yet")
                : t("scheduled_tasks.card.no_errors")}
          </div>
        </div>
      </div>
      <Button
        size="sm"
        variant={task.enabled ? "outline" : "secondary"}
        className={task.enabled ? undefined : ENABLE_LOOK}
        onClick={onToggle}
        data-testid="task-toggle"
      >
        {task.enabled ? t("scheduled_tasks.card.disable") : t("scheduled_tasks.card.enable")}
      </Button>
    </article>
  );
}
