// The tasks page's data: the task list and statistics, the actions on them with
// their toasts, the 10 s refresh, the task events and the follow-up of a
// triggered run. A change may take seconds (through OpenClaw's cron commands
// while the gateway runs), so the hook also tells which change is under way
// and since when.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { everyWhileShown } from "@/lib/shown-poll";
import { toast, useToastStore } from "@/stores/toast-store";
import { EMPTY_STATS, taskCommands, type Execution, type Task, type TaskInput, type TaskStats } from "./task-commands";
import { listenToTaskEvents } from "./task-events";

// The follow-up of a triggered run outlives the page: its checks and its
// notice go on when the page is left. The task it ends with goes to the pages
// shown at that moment (none, the same one, or the page opened again).
const runSettled = new Set<(task: Task) => void>();

function followRun(id: string, tr: { current: TFunction }, onDone?: () => void): void {
  const check = async () => {
    try {
      const found = (await taskCommands.getTasks()).find((t) => t.id === id);
      if (!found) return;
      if (found.status === "running") {
        window.setTimeout(() => void check(), 2000);
        return;
      }
      // The run has ended: the notice that it is under way no longer holds.
      const store = useToastStore.getState();
      const underWay = tr.current("scheduled_tasks.toasts.triggered");
      store.toasts.filter((n) => n.message === underWay).forEach((n) => store.removeToast(n.id));
      if (found.status === "success") toast.success(tr.current("scheduled_tasks.toasts.run_ok", { name: found.name }));
      if (found.status === "error") toast.error(tr.current("scheduled_tasks.toasts.run_failed", { name: found.name }));
      runSettled.forEach((settled) => settled(found));
      onDone?.();
    } catch (e) {
      console.error("Failed to check task status:", e);
    }
  };
  window.setTimeout(() => void check(), 1000);
}

/** How many of the newest runs the history loads. */
export const RUNS_LIMIT = 24;

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

export interface Busy {
  label: string;
  since: number;
}

export function useScheduledTasks() {
  const { t } = useTranslation();
  const tr = useRef(t);
  tr.current = t;
  const [tasks, setTasks] = useState<Task[]>([]);
  const [stats, setStats] = useState<TaskStats>(EMPTY_STATS);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy | null>(null);
  const tasksRef = useRef(tasks);
  tasksRef.current = tasks;

  const loadTasks = useCallback(async () => {
    if (!isDesktopShell()) {
      setTasks([]);
      setStats(EMPTY_STATS);
      setError(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    setError(null);
    try {
      const [list, counts] = await Promise.all([taskCommands.getTasks(), taskCommands.getStats()]);
      setTasks(list);
      setStats(counts);
    } catch (e) {
      setError(errorText(e, tr.current("scheduled_tasks.load_failed")));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadTasks();
    if (!isDesktopShell()) return;
    const stopPoll = everyWhileShown(() => void loadTasks(), 10_000);
    const stopEvents = listenToTaskEvents(() => void loadTasks());
    return () => {
      stopPoll();
      stopEvents();
    };
  }, [loadTasks]);

  /** Runs one change with its toasts; the failure passes on to the caller. */
  const act = useCallback(
    async <T,>(label: string, run: () => Promise<T>, done: string, failed: string, then?: (value: T) => void) => {
      setBusy({ label, since: Date.now() });
      try {
        const value = await run();
        then?.(value);
        if (done) toast.success(done);
        return value;
      } catch (e) {
        const text = errorText(e, failed);
        toast.error(text === failed ? failed : `${failed}: ${text}`);
        throw e;
      } finally {
        setBusy(null);
      }
    },
    [],
  );

  const replace = (task: Task) => setTasks((list) => list.map((t) => (t.id === task.id ? task : t)));

  const createTask = (input: TaskInput) =>
    act(t("scheduled_tasks.busy.create"), () => taskCommands.createTask(input), t("scheduled_tasks.toasts.created"), t("scheduled_tasks.toasts.create_failed"), (task) => {
      setTasks((list) => [...list, task]);
      void loadTasks();
    });
  const updateTask = (id: string, input: TaskInput) =>
    act(t("scheduled_tasks.busy.update"), () => taskCommands.updateTask(id, input), t("scheduled_tasks.toasts.updated"), t("scheduled_tasks.toasts.update_failed"), replace);
  const deleteTask = (id: string) =>
    act(t("scheduled_tasks.busy.delete"), () => taskCommands.deleteTask(id), t("scheduled_tasks.toasts.deleted"), t("scheduled_tasks.toasts.delete_failed"), () => {
      setTasks((list) => list.filter((t) => t.id !== id));
      void loadTasks();
    });
  const enableTask = (id: string) =>
    act(t("scheduled_tasks.busy.enable"), () => taskCommands.enableTask(id), t("scheduled_tasks.toasts.enabled"), t("scheduled_tasks.toasts.enable_failed"), (task) => {
      replace(task);
      void loadTasks();
    });
  const disableTask = (id: string) =>
    act(t("scheduled_tasks.busy.disable"), () => taskCommands.disableTask(id), t("scheduled_tasks.toasts.disabled"), t("scheduled_tasks.toasts.disable_failed"), (task) => {
      replace(task);
      void loadTasks();
    });
  const duplicateTask = (id: string) =>
    act(t("scheduled_tasks.busy.duplicate"), () => taskCommands.duplicateTask(id), t("scheduled_tasks.toasts.duplicated"), t("scheduled_tasks.toasts.duplicate_failed"), (task) => {
      setTasks((list) => [...list, task]);
      void loadTasks();
    });
  const toggleTask = async (id: string) => {
    const task = tasksRef.current.find((t) => t.id === id);
    if (!task) return;
    await (task.enabled ? disableTask(id) : enableTask(id));
  };

  // A followed run that ends while the page is shown updates its list.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    const settled = (task: Task) => {
      setTasks((list) => list.map((t) => (t.id === task.id ? task : t)));
      void loadTasks();
    };
    runSettled.add(settled);
    return () => {
      shown.current = false;
      runSettled.delete(settled);
    };
  }, [loadTasks]);

  const triggerTask = (id: string, onDone?: () => void) =>
    act(t("scheduled_tasks.busy.trigger"), () => taskCommands.triggerTask(id), t("scheduled_tasks.toasts.triggered"), t("scheduled_tasks.toasts.trigger_failed"), () => {
      setTasks((list) => list.map((t) => (t.id === id ? { ...t, status: "running", runCount: t.runCount + 1 } : t)));
      followRun(id, tr, () => {
        if (shown.current) onDone?.();
      });
    });

  /** The refresh button's reload: the only one that says so in a toast. */
  const refreshTasks = async () => {
    await loadTasks();
    toast.success(t("scheduled_tasks.refresh_done"));
  };

  /** Tasks from a file the user chose, added beside the stored ones. */
  const importTasks = (path: string) =>
    act(t("scheduled_tasks.busy.import"), () => taskCommands.importTasks(path), "", t("scheduled_tasks.toasts.import_failed"), (list) => {
      toast.success(t("scheduled_tasks.toasts.imported", { count: list.length }));
      void loadTasks();
    });

  /**
   * Through the native dialogs: the tasks `ids` (all of them when none) to a
   * JSON file the user names, and tasks from a file the user picks.
   */
  const exportToFile = async (ids: string[] | null) => {
    try {
      const path = await invoke("plugin:dialog|save", { options: { filters: JSON_FILTER, defaultPath: "openclaw-tasks.json" } });
      if (path === null) return;
      const written = await taskCommands.exportTasks(path, ids);
      toast.success(t("scheduled_tasks.toasts.exported", { count: ids ? ids.length : tasksRef.current.length, path: written }));
    } catch (e) {
      toast.error(`${t("scheduled_tasks.toasts.export_failed")}: ${errorText(e)}`);
    }
  };
  const importFromFile = async () => {
    try {
      const chosen = await invoke("plugin:dialog|open", { options: { multiple: false, filters: JSON_FILTER } });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      await importTasks(path);
    } catch {
      // the toast has told
    }
  };

  const getExecutions = async (): Promise<Execution[]> => {
    try {
      return await taskCommands.getExecutions(RUNS_LIMIT);
    } catch (e) {
      console.error("Failed to get task executions:", e);
      return [];
    }
  };

  return {
    tasks,
    stats,
    loading,
    error,
    busy,
    createTask,
    updateTask,
    deleteTask,
    enableTask,
    disableTask,
    toggleTask,
    triggerTask,
    duplicateTask,
    refreshTasks,
    reloadTasks: loadTasks,
    importTasks,
    exportToFile,
    importFromFile,
    getExecutions,
  };
}
