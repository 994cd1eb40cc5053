// The tasks page's data: the task list and statistics, the actions on them with
// their toasts, the 10 s refresh and the follow-up of a triggered run. A change
// may take seconds (through OpenClaw's cron commands while the gateway runs), so
// the hook also tells which change is under way and since when.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { isDesktopShell } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { everyWhileShown } from "@/lib/shown-poll";
import { toast } from "@/stores/toast-store";
import { EMPTY_STATS, taskCommands, type Execution, type Task, type TaskInput, type TaskStats } from "./task-commands";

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
    return everyWhileShown(() => void loadTasks(), 10_000);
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

  // The follow-up of triggered runs ends with the page: its timers are cleared
  // and an answer that arrives after that changes nothing and tells nothing.
  const followTimers = useRef(new Set<number>());
  const left = useRef(false);
  useEffect(() => {
    left.current = false;
    const timers = followTimers.current;
    return () => {
      left.current = true;
      timers.forEach((timer) => window.clearTimeout(timer));
      timers.clear();
    };
  }, []);
  const later = useCallback((run: () => void, ms: number) => {
    const timer = window.setTimeout(() => {
      followTimers.current.delete(timer);
      run();
    }, ms);
    followTimers.current.add(timer);
  }, []);

  /** Follows a queued run: the task reports running until OpenClaw has finished it. */
  const followRun = useCallback(
    (id: string, onDone?: () => void) => {
      const check = async () => {
        try {
          const found = (await taskCommands.getTasks()).find((t) => t.id === id);
          if (left.current || !found) return;
          if (found.status === "running") {
            later(() => void check(), 2000);
            return;
          }
          replace(found);
          if (found.status === "success") toast.success(tr.current("scheduled_tasks.toasts.run_ok", { name: found.name }));
          if (found.status === "error") toast.error(tr.current("scheduled_tasks.toasts.run_failed", { name: found.name }));
          void loadTasks();
          onDone?.();
        } catch (e) {
          if (!left.current) console.error("Failed to check task status:", e);
        }
      };
      later(() => void check(), 1000);
    },
    [loadTasks, later],
  );

  const triggerTask = (id: string, onDone?: () => void) =>
    act(t("scheduled_tasks.busy.trigger"), () => taskCommands.triggerTask(id), t("scheduled_tasks.toasts.triggered"), t("scheduled_tasks.toasts.trigger_failed"), () => {
      setTasks((list) => list.map((t) => (t.id === id ? { ...t, status: "running", runCount: t.runCount + 1 } : t)));
      followRun(id, onDone);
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

  const getExecutions = async (): Promise<Execution[]> => {
    try {
      return await taskCommands.getExecutions(24);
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
    getExecutions,
  };
}
