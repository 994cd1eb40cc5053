// The calls between the tasks page and the scheduled-task commands. Each
// operation has one fixed command name (nothing is probed: a probe with empty
// arguments would be a real call of a command that changes data), and the
// answers are mapped into the page's own records by tolerant mappers.
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { CommandArgs, CommandName } from "@/lib/commands";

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
  exitCode?: number;
  output?: string;
  error?: string;
  duration?: number;
}

export interface TaskStats {
  total: number;
  active: number;
  running: number;
  errors: number;
  totalRuns: number;
  /** Finished runs that failed: what the health figures count. */
  failedRuns: number;
  /** Null while no run has finished ok or failed: there is no rate yet. */
  successRate: number | null;
}

/** The answer of the schedule check. */
export interface CronCheck {
  valid: boolean;
  kind?: string;
  zone?: string;
  nextRuns?: string[];
  humanReadable?: string;
  error?: string;
  errorCode?: string;
  errorField?: string;
  errorValue?: string;
}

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

type Raw = Record<string, unknown>;

function isObject(v: unknown): v is Raw {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** The first key whose value is neither absent, null, empty, 0 nor false. */
function firstTruthy(raw: Raw, keys: string[]): unknown {
  for (const k of keys) {
    const v = raw[k];
    if (v !== undefined && v !== null && v !== "" && v !== 0 && v !== false) {
      return v;
    }
  }
  return undefined;
}

/** The first key whose value is neither absent nor null. */
function firstPresent(raw: Raw, keys: string[]): unknown {
  for (const k of keys) {
    const v = raw[k];
    if (v !== undefined && v !== null) {
      return v;
    }
  }
  return undefined;
}

function text(v: unknown, fallback: string): string {
  return v === undefined ? fallback : String(v);
}
function optionalText(v: unknown): string | undefined {
  return v === undefined ? undefined : String(v);
}
function count(v: unknown, fallback: number): number {
  const n = Number(v);
  return v === undefined || !Number.isFinite(n) ? fallback : n;
}

/** OpenClaw's status words ("ok", "error", "skipped") and the usual others. */
export function taskStatus(v: unknown): TaskStatus {
  const s = String(v ?? "").toLowerCase();
  if (["running", "executing", "in_progress"].includes(s)) return "running";
  if (["success", "ok", "completed", "done"].includes(s)) return "success";
  if (["error", "failed", "failure"].includes(s)) return "error";
  return "idle";
}

export function runStatus(v: unknown): RunStatus {
  if (v === undefined) return "running";
  const s = String(v).toLowerCase();
  if (["running", "executing"].includes(s)) return "running";
  if (["success", "ok", "completed"].includes(s)) return "success";
  if (s === "skipped") return "skipped";
  return "error";
}

export function normalizeTask(raw: unknown): Task {
  const r = isObject(raw) ? raw : {};
  const now = new Date().toISOString();
  const command = text(firstTruthy(r, ["command", "cmd", "script"]), "");
  return {
    id: text(firstTruthy(r, ["id", "task_id", "uuid"]), ""),
    name: text(firstTruthy(r, ["name", "title", "label"]), "Unnamed Task"),
    command,
    message: text(firstPresent(r, ["message"]), ""),
    payloadKind: text(firstTruthy(r, ["payloadKind"]), "agentTurn"),
    scheduleKind: text(firstTruthy(r, ["scheduleKind"]), "cron"),
    schedule: text(firstTruthy(r, ["schedule", "cron", "cron_expression"]), "* * * * *"),
    enabled: Boolean(firstPresent(r, ["enabled", "active", "is_enabled"]) ?? false),
    lastRun: optionalText(firstTruthy(r, ["last_run", "lastRun", "last_execution"])),
    nextRun: optionalText(firstTruthy(r, ["next_run", "nextRun", "next_execution"])),
    status: taskStatus(firstTruthy(r, ["status", "state"])),
    runCount: count(firstPresent(r, ["run_count", "runCount", "execution_count"]), 0),
    errorCount: count(firstPresent(r, ["error_count", "errorCount", "failure_count"]), 0),
    createdAt: text(firstTruthy(r, ["created_at", "createdAt", "created"]), now),
    updatedAt: text(firstTruthy(r, ["updated_at", "updatedAt", "updated"]), now),
    description: optionalText(firstTruthy(r, ["description"])),
  };
}

export function normalizeExecution(raw: unknown): Execution {
  const r = isObject(raw) ? raw : {};
  const exitCode = firstPresent(r, ["exit_code", "exitCode", "code"]);
  const duration = firstPresent(r, ["duration", "durationMs", "elapsed"]);
  return {
    id: text(firstTruthy(r, ["id", "execution_id"]), ""),
    taskId: text(firstTruthy(r, ["task_id", "taskId"]), ""),
    startTime: text(firstTruthy(r, ["start_time", "startTime", "started_at"]), new Date().toISOString()),
    endTime: optionalText(firstTruthy(r, ["end_time", "endTime", "ended_at"])),
    status: runStatus(firstTruthy(r, ["status", "state"])),
    exitCode: exitCode === undefined ? undefined : Number(exitCode),
    output: optionalText(firstTruthy(r, ["output", "stdout", "result"])),
    error: optionalText(firstTruthy(r, ["error", "stderr", "error_message"])),
    duration: duration === undefined ? undefined : Number(duration),
  };
}

export function normalizeTaskStats(raw: unknown): TaskStats {
  const r = isObject(raw) ? raw : {};
  return {
    total: count(firstPresent(r, ["total", "total_tasks", "count"]), 0),
    active: count(firstPresent(r, ["active", "active_tasks", "enabled"]), 0),
    running: count(firstPresent(r, ["running", "running_tasks", "executing"]), 0),
    errors: count(firstPresent(r, ["errors", "error_count", "failed"]), 0),
    totalRuns: count(firstPresent(r, ["total_runs", "totalRuns", "execution_count"]), 0),
    failedRuns: count(firstPresent(r, ["failedRuns", "failed_runs"]), count(firstPresent(r, ["errors", "error_count", "failed"]), 0)),
    successRate: rate(r),
  };
}

/** The rate as answered; null (no finished run) stays null, a missing one reads 100. */
function rate(r: Raw): number | null {
  if (r.success_rate === null || r.successRate === null) return null;
  const v = firstPresent(r, ["success_rate", "successRate"]);
  return count(v, 100);
}

function taskList(raw: unknown): unknown[] {
  if (Array.isArray(raw)) return raw;
  if (isObject(raw)) {
    for (const key of ["tasks", "scheduled_tasks", "items", "data", "results"]) {
      if (Array.isArray(raw[key])) return raw[key] as unknown[];
    }
  }
  return [];
}

const OUTSIDE_SHELL = "读取定时任务时浏览器预览不支持定时任务管理，请通过桌面端应用使用。";

async function call<C extends CommandName, T>(name: C, args: CommandArgs<C>, failure: string, map: (raw: unknown) => T): Promise<T> {
  try {
    if (!isDesktopShell()) {
      throw new Error(OUTSIDE_SHELL);
    }
    return map(await (invoke as (cmd: C, args: CommandArgs<C>) => Promise<unknown>)(name, args));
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
    return call(COMMANDS.getTasks, {}, "Failed to get scheduled tasks:", (raw) => taskList(raw).map(normalizeTask));
  },
  async getStats(): Promise<TaskStats> {
    if (!isDesktopShell()) return EMPTY_STATS;
    return call(COMMANDS.getStats, {}, "Failed to get task stats:", normalizeTaskStats);
  },
  async getExecutions(limit = 24): Promise<Execution[]> {
    if (!isDesktopShell()) return [];
    return call(COMMANDS.getExecutions, { query: { limit } }, "Failed to get task executions:", (raw) =>
      Array.isArray(raw) ? raw.map(normalizeExecution) : [],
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
    call(COMMANDS.validateCron, { expression: expression.trim() }, "Failed to validate cron expression:", (raw): CronCheck =>
      isObject(raw) ? (raw as unknown as CronCheck) : { valid: false },
    ),
  /** Writes the tasks (all when no id is given) to `path`; answers the path. */
  exportTasks: (path: string, taskIds: string[] | null) =>
    call(COMMANDS.exportTasks, { taskIds, path }, "Failed to export scheduled tasks:", (raw) => String(raw)),
  importTasks: (path: string) =>
    call(COMMANDS.importTasks, { config: "", path }, "Failed to import scheduled tasks:", (raw) =>
      Array.isArray(raw) ? raw.map(normalizeTask) : [],
    ),
};
