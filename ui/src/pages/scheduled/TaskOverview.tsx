// The overview tab: the task list with its filters and the selection.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Skeleton } from "@/components/ui/skeleton";
import type { Task } from "./task-commands";
import { filterTasks, sortTasks, type ShownTask, type TaskFilter } from "./task-format";
import { TaskCard } from "./TaskCard";

const select =
  "min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-800 placeholder:text-slate-500 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:placeholder:text-slate-400 dark:[color-scheme:dark]";

interface TaskOverviewProps {
  tasks: ShownTask[];
  gatewayStopped: boolean;
  loading: boolean;
  /** Kept by the page, so that it outlasts a visit to the history tab. */
  filter: TaskFilter;
  onFilter: (filter: TaskFilter) => void;
  selected: ReadonlySet<string>;
  triggering: ReadonlySet<string>;
  onSelect: (id: string, on: boolean) => void;
  /** Makes these tasks the whole selection. */
  onSelectOnly: (ids: string[]) => void;
  onHistory: (id: string) => void;
  onEdit: (task: Task) => void;
  onTrigger: (id: string) => void;
  onDuplicate: (id: string) => void;
  onDelete: (id: string) => void;
  onToggle: (id: string) => void;
}

export function TaskOverview(props: TaskOverviewProps) {
  const { tasks, gatewayStopped, loading, filter, onFilter, selected, triggering, onSelect, onSelectOnly, onHistory, onEdit, onTrigger, onDuplicate, onDelete, onToggle } = props;
  const { t } = useTranslation();
  const visible = useMemo(() => filterTasks(sortTasks(tasks), filter), [tasks, filter]);
  const allVisibleSelected = visible.length > 0 && visible.every((x) => selected.has(x.id));
  return (
    <section className="flex flex-col gap-4">
      <div>
        <h2 className="text-lg font-bold">{t("scheduled_tasks.task_list.title")}</h2>
        <p className="text-sm text-slate-600 dark:text-slate-300">{t("scheduled_tasks.task_list.description")}</p>
      </div>
      <div className="flex flex-wrap gap-2">
        <Button
          size="sm"
          variant="ghost"
          onClick={() => onSelectOnly(allVisibleSelected ? [] : visible.map((x) => x.id))}
        >
          {allVisibleSelected ? t("scheduled_tasks.deselect_all") : t("scheduled_tasks.select_all_visible")}
        </Button>
        <input
          className={select}
          placeholder={t("scheduled_tasks.search_placeholder")}
          value={filter.search}
          onChange={(e) => onFilter({ ...filter, search: e.target.value })}
        />
        <select aria-label={t("scheduled_tasks.status_filter")} className={select} value={filter.status} onChange={(e) => onFilter({ ...filter, status: e.target.value as TaskFilter["status"] })}>
          <option value="all">{t("scheduled_tasks.history.statuses.all")}</option>
          <option value="idle">{t("scheduled_tasks.task_status.idle")}</option>
          <option value="running">{t("scheduled_tasks.task_status.running")}</option>
          <option value="success">{t("scheduled_tasks.task_status.recent_success")}</option>
          <option value="error">{t("scheduled_tasks.task_status.recent_error")}</option>
        </select>
        <select aria-label={t("scheduled_tasks.enabled_filter")} className={select} value={filter.enabled} onChange={(e) => onFilter({ ...filter, enabled: e.target.value as TaskFilter["enabled"] })}>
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
              gatewayStopped={gatewayStopped}
              index={i}
              selected={selected.has(task.id)}
              triggering={triggering.has(task.id)}
              onSelect={(on) => onSelect(task.id, on)}
              onHistory={() => onHistory(task.id)}
              onEdit={() => onEdit(task)}
              onTrigger={() => onTrigger(task.id)}
              onDuplicate={() => onDuplicate(task.id)}
              onDelete={() => onDelete(task.id)}
              onToggle={() => onToggle(task.id)}
            />
          ))}
        </div>
      )}
    </section>
  );
}
