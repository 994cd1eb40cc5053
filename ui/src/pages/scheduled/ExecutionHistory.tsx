// The history tab: the recent runs from OpenClaw's run logs, and a run's detail
// with its output drawn as Markdown (what the agent answered).
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Copy, Eye, RefreshCw, RotateCcw } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Skeleton } from "@/components/ui/skeleton";
import { MarkdownMessage } from "@/components/markdown-message";
import type { Execution, RunStatus } from "./task-commands";
import { filterRuns, formatDuration, formatTime, outputPreview, type RunSort } from "./task-format";

export function RunBadge({ status }: { status: RunStatus }) {
  const { t } = useTranslation();
  if (status === "running") return <Badge className="bg-sky-100 text-sky-800 dark:border-sky-500/30 dark:bg-sky-500/15 dark:text-sky-200" data-status={status}>{t("scheduled_tasks.history.statuses.running")}</Badge>;
  if (status === "success") return <Badge className="border-transparent bg-emerald-100 text-emerald-800 dark:border-emerald-500/30 dark:bg-emerald-500/15 dark:text-emerald-200" data-status={status}>{t("scheduled_tasks.history.statuses.success")}</Badge>;
  if (status === "skipped") return <Badge className="bg-slate-100 text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-200" data-status={status}>{t("scheduled_tasks.history.statuses.skipped")}</Badge>;
  return <Badge className="bg-rose-100 text-rose-800 dark:border-rose-500/30 dark:bg-rose-500/15 dark:text-rose-200" data-status={status}>{t("scheduled_tasks.history.statuses.failed")}</Badge>;
}

export interface ExecutionHistoryProps {
  runs: Execution[];
  /** The most runs a load gives: a list that long holds the newest runs only. */
  limit: number;
  loading: boolean;
  search: string;
  onSearch: (s: string) => void;
  taskName: (taskId: string) => string;
  onRefresh: () => void;
  onRetry: (taskId: string) => void;
  onOpen: (run: Execution) => void;
}

const select =
  "rounded-xl border border-slate-200 bg-white px-3 py-2 text-xs text-slate-800 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:[color-scheme:dark]";

export function ExecutionHistory({ runs, limit, loading, search, onSearch, taskName, onRefresh, onRetry, onOpen }: ExecutionHistoryProps) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<"all" | RunStatus>("all");
  const [sort, setSort] = useState<RunSort>("newest");
  const [scope, setScope] = useState("all");
  const [delivery, setDelivery] = useState("all");
  const shown = filterRuns(runs, taskName, search, status, sort);
  return (
    <section className="rounded-[32px] bg-white p-6 dark:bg-slate-900" data-testid="history">
      <div className="mb-4 flex items-start justify-between gap-4">
        <div>
          <h2 className="text-lg font-bold">{t("scheduled_tasks.history.title")}</h2>
          <p className="text-sm text-slate-500 dark:text-slate-400">{t("scheduled_tasks.history.description")}</p>
          <p className="text-xs text-slate-500 dark:text-slate-400" data-testid="history-count">
            {t(runs.length >= limit ? "scheduled_tasks.history.showing_newest" : "scheduled_tasks.history.showing_count", {
              current: shown.length,
              total: runs.length,
            })}
          </p>
        </div>
        <Button size="sm" variant="outline" onClick={onRefresh} icon={<RefreshCw size={14} className={loading ? "animate-spin" : ""} />}>
          {t("scheduled_tasks.history.refresh")}
        </Button>
      </div>
      <div className="mb-4 flex flex-wrap gap-2">
        <select aria-label={t("scheduled_tasks.history.scope_filter")} className={select} value={scope} onChange={(e) => setScope(e.target.value)}>
          <option value="all">{t("scheduled_tasks.history.scopes.all")}</option>
          <option value="selected">{t("scheduled_tasks.history.scopes.selected")}</option>
        </select>
        <input
          aria-label={t("scheduled_tasks.history.search_label")}
          className={select}
          placeholder={t("scheduled_tasks.history.search_placeholder")}
          value={search}
          onChange={(e) => onSearch(e.target.value)}
        />
        <select aria-label={t("scheduled_tasks.history.sort_filter")} className={select} value={sort} onChange={(e) => setSort(e.target.value as RunSort)}>
          <option value="newest">{t("scheduled_tasks.history.sorts.newest")}</option>
          <option value="oldest">{t("scheduled_tasks.history.sorts.oldest")}</option>
          <option value="duration_desc">{t("scheduled_tasks.history.sorts.duration_desc")}</option>
        </select>
        <select aria-label={t("scheduled_tasks.history.status_filter")} className={select} value={status} onChange={(e) => setStatus(e.target.value as "all" | RunStatus)}>
          <option value="all">{t("scheduled_tasks.history.statuses.all")}</option>
          <option value="running">{t("scheduled_tasks.history.statuses.running")}</option>
          <option value="success">{t("scheduled_tasks.history.statuses.success")}</option>
          <option value="error">{t("scheduled_tasks.history.statuses.failed")}</option>
        </select>
        <select aria-label={t("scheduled_tasks.history.delivery_filter")} className={select} value={delivery} onChange={(e) => setDelivery(e.target.value)}>
          <option value="all">{t("scheduled_tasks.history.deliveries.all")}</option>
          <option value="internal">{t("scheduled_tasks.history.deliveries.internal")}</option>
          <option value="telegram">{t("scheduled_tasks.history.deliveries.telegram")}</option>
          <option value="feishu">{t("scheduled_tasks.history.deliveries.feishu")}</option>
        </select>
      </div>
      {loading && shown.length === 0 ? (
        <Skeleton count={6} height="h-10" />
      ) : shown.length === 0 ? (
        <p className="py-10 text-center text-sm text-slate-500 dark:text-slate-400">{t("scheduled_tasks.history.no_executions")}</p>
      ) : (
        // The columns share the card's width: the output is cut to what fits,
        // a long task name wraps, and only a card narrower than the fixed
        // columns scrolls.
        <div className="-mx-2 overflow-x-auto px-2" data-testid="history-table">
        <table className="w-full min-w-[30rem] table-fixed text-left text-sm [&_td]:px-2 [&_th]:px-2 [&_th]:truncate">
          <colgroup>
            <col />
            <col className="w-[5.5rem]" />
            <col className="w-[6.5rem]" />
            <col className="w-[4.5rem]" />
            <col />
            <col className="w-[5.5rem]" />
          </colgroup>
          <thead className="text-xs text-slate-500 dark:text-slate-400">
            <tr>
              <th>{t("scheduled_tasks.history.table_task")}</th>
              <th>{t("scheduled_tasks.history.table_result")}</th>
              <th>{t("scheduled_tasks.history.table_start_time")}</th>
              <th>{t("scheduled_tasks.history.table_duration")}</th>
              <th>{t("scheduled_tasks.history.table_output")}</th>
              <th>{t("scheduled_tasks.history.table_actions")}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((run) => (
              <tr key={run.id} data-testid="run-row" data-task={run.taskId} className="cursor-pointer border-t border-slate-100 dark:border-slate-800" onClick={() => onOpen(run)}>
                <td className="py-2">
                  <div className="break-words font-bold">{taskName(run.taskId)}</div>
                  <div className="break-all text-xs text-slate-500 dark:text-slate-400">ID: {run.id.slice(0, 8)}</div>
                </td>
                <td><RunBadge status={run.status} /></td>
                <td className="whitespace-nowrap">{formatTime(run.startTime, "--")}</td>
                <td className="whitespace-nowrap">{formatDuration(run.duration)}</td>
                <td className="truncate text-xs text-slate-500 dark:text-slate-400">
                  {outputPreview(run.output ?? run.error ?? t("scheduled_tasks.history.no_output"))}
                </td>
                <td onClick={(e) => e.stopPropagation()} className="whitespace-nowrap">
                  <Button size="sm" variant="ghost" className="px-2" title={t("scheduled_tasks.history.view_detail")} onClick={() => onOpen(run)}>
                    <Eye size={14} aria-hidden="true" />
                  </Button>
                  <Button size="sm" variant="ghost" className="px-2" title={t("scheduled_tasks.history.retry")} onClick={() => onRetry(run.taskId)}>
                    <RotateCcw size={14} aria-hidden="true" />
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        </div>
      )}
    </section>
  );
}

export function ExecutionDetailDialog({
  run,
  taskName,
  onClose,
  onRetry,
}: {
  run: Execution | null;
  taskName: string | undefined;
  onClose: () => void;
  onRetry: (taskId: string) => void;
}) {
  const { t } = useTranslation();
  if (!run) return null;
  const copy = (text: string) => void navigator.clipboard?.writeText(text);
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-3xl" onClose={onClose}>
        <DialogHeader>
          <DialogTitle>{t("scheduled_tasks.execution_detail.title")}</DialogTitle>
          <div className="flex items-center gap-3 text-sm">
            <span className="font-bold">{taskName ?? t("scheduled_tasks.execution_detail.unnamed_task")}</span>
            <button type="button" title={t("scheduled_tasks.execution_detail.copy_id")} onClick={() => copy(run.id)} className="text-xs text-slate-500 dark:text-slate-400">
              ID: {run.id.slice(0, 8)}
            </button>
            <RunBadge status={run.status} />
          </div>
        </DialogHeader>
        <div className="flex flex-col gap-4 overflow-y-auto px-8 pb-4">
          <div className="grid grid-cols-3 gap-3 text-sm">
            <div className="rounded-2xl bg-slate-50 p-3 dark:bg-slate-800">
              <div className="text-xs text-slate-500 dark:text-slate-400">{t("scheduled_tasks.execution_detail.start_time")}</div>
              {formatTime(run.startTime)}
            </div>
            <div className="rounded-2xl bg-slate-50 p-3 dark:bg-slate-800">
              <div className="text-xs text-slate-500 dark:text-slate-400">{t("scheduled_tasks.execution_detail.duration")}</div>
              {formatDuration(run.duration)}
            </div>
            <div className="rounded-2xl bg-slate-50 p-3 dark:bg-slate-800">
              <div className="text-xs text-slate-500 dark:text-slate-400">{t("scheduled_tasks.execution_detail.exit_code")}</div>
              {/* OpenClaw's run log holds no exit code. */}
              --
            </div>
          </div>
          <div className="flex items-center justify-between">
            <span className="text-sm font-bold">{t("scheduled_tasks.execution_detail.console_title")}</span>
            <Button size="sm" variant="ghost" icon={<Copy size={14} />} onClick={() => copy(run.output ?? "")}>
              {t("scheduled_tasks.execution_detail.copy_log")}
            </Button>
          </div>
          {run.status === "error" && run.error && (
            <div className="rounded-2xl bg-rose-50 p-3 text-xs text-rose-700">
              <div className="font-bold">{t("scheduled_tasks.execution_detail.error_exception")}</div>
              <pre className="whitespace-pre-wrap">{run.error}</pre>
            </div>
          )}
          {run.output ? (
            <MarkdownMessage
              text={run.output}
              testId="run-output"
              className="break-words rounded-2xl border border-slate-200 bg-slate-50 p-4 text-slate-800 dark:border-slate-700 dark:bg-slate-950 dark:text-slate-100"
            />
          ) : (
            <p className="rounded-2xl bg-slate-50 p-4 text-sm text-slate-600 dark:bg-slate-950 dark:text-slate-300" data-testid="run-output">
              {t("scheduled_tasks.execution_detail.no_output")}
            </p>
          )}
        </div>
        <DialogFooter>
          <span className="mr-auto text-xs text-slate-500 dark:text-slate-400">
            {t("scheduled_tasks.execution_detail.exec_id_label")}: {run.id}
          </span>
          <Button variant="ghost" onClick={onClose} data-testid="run-detail-close">
            {t("scheduled_tasks.execution_detail.return_to_list")}
          </Button>
          <Button
            onClick={() => {
              onRetry(run.taskId);
              onClose();
            }}
          >
            {t("scheduled_tasks.execution_detail.retry_task")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
