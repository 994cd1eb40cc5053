// The calls between the tasks page and the scheduled-task commands. Each
// operation has one fixed command name (nothing is probed: a probe with empty
// arguments would be a real call of a command that changes data), and the
// answers are mapped into the page's own records. The records are the back
// end's task view; a run is a line of OpenClaw's run log with the members the
// back end adds.
import { invoke, isDesktopShell } from "@/lib/bridge";
import type {
  CommandArgs,
  CommandName,
  CommandReply,
  CronValidation,
  JsonValue,
  ScheduledTask,
  TaskRun,
  TaskStats,
} from "@/lib/commands";

export type { TaskStats };

export type TaskStatus = "idle" | "running" | "success" | "error";
export type RunStatus = "running" | "success" | "error" | "skipped";
export type PayloadKind = "agentTurn" | "systemEvent";

export interface Task {
  id: string;
  name: string;
  /** The display line, "[Agent: main] …" or "[Event] …". */
  command: string;
  /** The stored message (agent turn) or text (system event), which the form edits. */
  message: string;
  /** The stored payload kind; another text for a kind the page does not know. */
  payloadKind: string;
  scheduleKind: string;
  schedule: string;
  enabled: boolean;
  lastRun?: string;
  nextRun?: string;
  status: TaskStatus;
  runCount: number;
  errorCount: number;
  createdAt: string;
  updatedAt: string;
  description?: string;
}

export interface Execution {
  id: string;
  taskId: string;
  startTime: string;
  endTime?: string;
  status: RunStatus;
  output?: string;
  error?: string;
  duration?: number;
}

/** The answer of the schedule check. */
export type CronCheck = CronValidation;

export interface TaskInput {
  name: string;
  description?: string;
  command: string;
  schedule: string;
  enabled: boolean;
  payloadKind: PayloadKind;
}

export const EMPTY_STATS: TaskStats = { total: 0, active: 0, running: 0, errors: 0, totalRuns: 0, failedRuns: 0, successRate: null };

export const COMMANDS = {
  getTasks: "get_scheduled_tasks",
  createTask: "create_scheduled_task",
  updateTask: "update_scheduled_task",
  deleteTask: "delete_scheduled_task",
  enableTask: "enable_scheduled_task",
  disableTask: "disable_scheduled_task",
  duplicateTask: "duplicate_scheduled_task",
  triggerTask: "trigger_scheduled_task",
  getStats: "get_task_stats",
  getExecutions: "get_task_executions",
  validateCron: "validate_cron_expression",
  exportTasks: "export_scheduled_tasks",
  importTasks: "import_scheduled_tasks",
} as const;

/** The back end's status words of a task: "running", "success", "idle" or the last run's word. */
export function taskStatus(word: string): TaskStatus {
  return word === "running" || word === "success" || word === "error" ? word : "idle";
}

/** A run's word: OpenClaw's "ok", "error" or "skipped", or "running"/"success" of a run just started. */
export function runStatus(word: JsonValue | undefined): RunStatus {
  if (word === undefined || word === "running") return "running";
  if (word === "ok" || word === "success") return "success";
  if (word === "skipped") return "skipped";
  return "error";
}

export function normalizeTask(task: ScheduledTask): Task {
  return {
    id: task.id,
    name: task.name,
    command: task.command,
    message: task.message ?? "",
    payloadKind: task.payloadKind,
    scheduleKind: task.scheduleKind,
    schedule: task.schedule,
    enabled: task.enabled,
    lastRun: task.lastRun ?? undefined,
    nextRun: task.nextRun ?? undefined,
    status: taskStatus(task.status),
    runCount: task.runCount,
    errorCount: task.errorCount,
    createdAt: task.createdAt,
    updatedAt: task.updatedAt,
    description: task.description || undefined,
  };
}

/** A member's text; absent, null and empty members have none. */
function memberText(value: JsonValue | undefined): string | undefined {
  return value === undefined || value === null || value === "" ? undefined : String(value);
}

/** A run-log line (any JSON the log holds) or the answer of a run started now. */
export function normalizeExecution(raw: JsonValue | TaskRun): Execution {
  const line: Record<string, JsonValue | undefined> =
    typeof raw === "object" && raw !== null && !Array.isArray(raw) ? (raw as Record<string, JsonValue | undefined>) : {};
  const duration = line.durationMs;
  return {
    id: memberText(line.id) ?? "",
    taskId: memberText(line.taskId) ?? "",
    startTime: memberText(line.startTime) ?? "",
    endTime: memberText(line.endTime),
    status: runStatus(line.status),
    output: memberText(line.output),
    error: memberText(line.error),
    duration: typeof duration === "number" ? duration : undefined,
  };
}

const OUTSIDE_SHELL = "读取定时任务时浏览器预览不支持定时任务管理，请通过桌面端应用使用。";

async function call<C extends CommandName, T>(
  name: C,
  args: CommandArgs<C>,
  failure: string,
  map: (reply: CommandReply<C>) => T,
): Promise<T> {
  try {
    if (!isDesktopShell()) {
      throw new Error(OUTSIDE_SHELL);
    }
    return map(await (invoke as (cmd: C, args: CommandArgs<C>) => Promise<CommandReply<C>>)(name, args));
  } catch (error) {
    console.error(failure, error);
    throw error;
  }
}

export function inputArgs(input: TaskInput): { name: string; command: string; schedule: string; enabled: boolean; payloadKind: string; description?: string } {
  const out: { name: string; command: string; schedule: string; enabled: boolean; payloadKind: string; description?: string } = {
    name: input.name.trim(),
    command: input.command.trim(),
    schedule: input.schedule.trim(),
    enabled: input.enabled,
    payloadKind: input.payloadKind,
  };
  const description = input.description?.trim();
  if (description) {
    out.description = description;
  }
  return out;
}

export const taskCommands = {
  async getTasks(): Promise<Task[]> {
    if (!isDesktopShell()) return [];
    return call(COMMANDS.getTasks, {}, "Failed to get scheduled tasks:", (tasks) => tasks.map(normalizeTask));
  },
  async getStats(): Promise<TaskStats> {
    if (!isDesktopShell()) return EMPTY_STATS;
    return call(COMMANDS.getStats, {}, "Failed to get task stats:", (stats) => stats);
  },
  async getExecutions(limit = 24): Promise<Execution[]> {
    if (!isDesktopShell()) return [];
    return call(COMMANDS.getExecutions, { query: { limit } }, "Failed to get task executions:", (runs) =>
      runs.map(normalizeExecution),
    );
  },
  createTask: (input: TaskInput) =>
    call(COMMANDS.createTask, { input: inputArgs(input) }, "Failed to create scheduled task:", normalizeTask),
  updateTask: (taskId: string, input: TaskInput) =>
    call(COMMANDS.updateTask, { taskId, input: inputArgs(input) }, "Failed to update scheduled task:", normalizeTask),
  deleteTask: (taskId: string) =>
    call(COMMANDS.deleteTask, { taskId }, "Failed to delete scheduled task:", () => undefined),
  enableTask: (taskId: string) =>
    call(COMMANDS.enableTask, { taskId }, "Failed to enable scheduled task:", normalizeTask),
  disableTask: (taskId: string) =>
    call(COMMANDS.disableTask, { taskId }, "Failed to disable scheduled task:", normalizeTask),
  duplicateTask: (taskId: string) =>
    call(COMMANDS.duplicateTask, { taskId }, "Failed to duplicate scheduled task:", normalizeTask),
  triggerTask: (taskId: string) =>
    call(COMMANDS.triggerTask, { taskId }, "Failed to trigger scheduled task:", normalizeExecution),
  validateCron: (expression: string) =>
    call(COMMANDS.validateCron, { expression: expression.trim() }, "Failed to validate cron expression:", (check) => check),
  /** Writes the tasks (all when no id is given) to `path`; answers the path. */
  exportTasks: (path: string, taskIds: string[] | null) =>
    call(COMMANDS.exportTasks, { taskIds, path }, "Failed to export scheduled tasks:", (path) => path),
  importTasks: (path: string) =>
    call(COMMANDS.importTasks, { config: "", path }, "Failed to import scheduled tasks:", (tasks) =>
      tasks.map(normalizeTask),
    ),
};
