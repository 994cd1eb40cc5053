// The tasks page's data: the task list and statistics, the actions on them with
// their toasts, the 10 s refresh and the follow-up of a triggered run. A change
// may take seconds (through OpenClaw's cron commands while the gateway runs), so
// the hook also tells which change is under way and since when.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "@/lib/bridge";
import { toast } from "@/stores/toast-store";
import { EMPTY_STATS, taskCommands, type Execution, type Task, type TaskInput, type TaskStats } from "./task-commands";

export interface Busy {
  label: string;
  since: number;
}

function message(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" && error !== "" ? error : fallback;
}

export function useScheduledTasks() {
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
      setError(message(e, "加载任务失败"));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadTasks();
    if (!isDesktopShell()) return;
    const timer = window.setInterval(() => void loadTasks(), 10_000);
    return () => window.clearInterval(timer);
  }, [loadTasks]);

  /** Runs one change with its toasts; the failure passes on to the caller. */
  const act = useCallback(
    async <T,>(label: string, run: () => Promise<T>, done: string, failed: string, then?: (value: T) => void) => {
      setBusy({ label, since: Date.now() });
      try {
        const value = await run();
        then?.(value);
        toast.success(done);
        return value;
      } catch (e) {
        toast.error(message(e, failed) === failed ? failed : `${failed}: ${message(e, failed)}`);
        throw e;
      } finally {
        setBusy(null);
      }
    },
    [],
  );

  const replace = (task: Task) => setTasks((list) => list.map((t) => (t.id === task.id ? task : t)));

  const createTask = (input: TaskInput) =>
    act("正在创建任务", () => taskCommands.createTask(input), "任务创建成功", "创建任务失败", (task) => {
      setTasks((list) => [...list, task]);
      void loadTasks();
    });
  const updateTask = (id: string, input: TaskInput) =>
    act("正在保存任务", () => taskCommands.updateTask(id, input), "任务更新成功", "更新任务失败", replace);
  const deleteTask = (id: string) =>
    act("正在删除任务", () => taskCommands.deleteTask(id), "任务删除成功", "删除任务失败", () => {
      setTasks((list) => list.filter((t) => t.id !== id));
      void loadTasks();
    });
  const enableTask = (id: string) =>
    act("正在启用任务", () => taskCommands.enableTask(id), "任务已启用", "启用任务失败", (task) => {
      replace(task);
      void loadTasks();
    });
  const disableTask = (id: string) =>
    act("正在停用任务", () => taskCommands.disableTask(id), "任务已禁用", "禁用任务失败", (task) => {
      replace(task);
      void loadTasks();
    });
  const duplicateTask = (id: string) =>
    act("正在复制任务", () => taskCommands.duplicateTask(id), "任务复制成功", "复制任务失败", (task) => {
      setTasks((list) => [...list, task]);
      void loadTasks();
    });
  const toggleTask = async (id: string) => {
    const task = tasksRef.current.find((t) => t.id === id);
    if (!task) return;
    await (task.enabled ? disableTask(id) : enableTask(id));
  };

  /** Follows a queued run: the task reports running until OpenClaw has finished it. */
  const followRun = useCallback(
    (id: string, onDone?: () => void) => {
      const check = async () => {
        try {
          const found = (await taskCommands.getTasks()).find((t) => t.id === id);
          if (!found) return;
          if (found.status === "running") {
            window.setTimeout(check, 2000);
            return;
          }
          replace(found);
          if (found.status === "success") toast.success(`任务 "${found.name}" 执行成功`);
          if (found.status === "error") toast.error(`任务 "${found.name}" 执行失败`);
          void loadTasks();
          onDone?.();
        } catch (e) {
          console.error("Failed to check task status:", e);
        }
      };
      window.setTimeout(check, 1000);
    },
    [loadTasks],
  );

  const triggerTask = (id: string, onDone?: () => void) =>
    act("正在触发任务", () => taskCommands.triggerTask(id), "任务已成功触发，正在执行中...", "触发任务失败", () => {
      setTasks((list) => list.map((t) => (t.id === id ? { ...t, status: "running", runCount: t.runCount + 1 } : t)));
      followRun(id, onDone);
    });

  const refreshTasks = async () => {
    await loadTasks();
    toast.success("任务列表已同步数据");
  };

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
    getExecutions,
  };
}
