// The calls between the tasks page and the scheduled-task commands. Each
// operation finds its command among a list of candidate names (the first that
// answers is remembered for five minutes), and every answer goes through
// tolerant mappers that accept several key names per field. The back end's
// own names come first; with it, only the two reading commands answer the
// probe's empty arguments, the others refuse them before their body runs.
import { invoke, isDesktopShell, unlisted } from "@/lib/bridge";
import type { CronValidation, JsonValue, TaskStats } from "@/lib/commands";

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
  timeout?: JsonValue;
  retries?: JsonValue;
  env?: JsonValue;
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

/** The operations whose command is found by probing, with their candidate names in order. */
export const CANDIDATES = {
  getTasks: [
    "get_scheduled_tasks",
    "get_tasks",
    "list_scheduled_tasks",
    "list_tasks",
    "scheduled_tasks_list",
    "get_cron_tasks",
    "get_scheduled_jobs",
    "fetch_scheduled_tasks",
  ],
  createTask: ["create_scheduled_task", "create_task", "add_scheduled_task", "add_task"],
  updateTask: ["update_scheduled_task", "update_task", "modify_task"],
  deleteTask: ["delete_scheduled_task", "delete_task", "remove_scheduled_task", "remove_task"],
  enableTask: ["enable_scheduled_task", "enable_task", "activate_task"],
  disableTask: ["disable_scheduled_task", "disable_task", "deactivate_task"],
  triggerTask: ["trigger_scheduled_task", "trigger_task", "run_task", "execute_task"],
  getStats: ["get_task_stats", "get_scheduled_task_stats", "task_statistics"],
  getExecutions: ["get_task_executions", "get_task_history", "task_execution_history"],
} as const;

/** How long a command name that answered is remembered. */
export const COMMAND_CACHE_MS = 300_000;

/** Sent by their fixed names. */
export const COMMANDS = {
  duplicateTask: "duplicate_scheduled_task",
  validateCron: "validate_cron_expression",
  exportTasks: "export_scheduled_tasks",
  importTasks: "import_scheduled_tasks",
} as const;

const OUTSIDE_SHELL = "读取定时任务时浏览器预览不支持定时任务管理，请通过桌面端应用使用。";

// One expiry for the whole map: each detection moves it.
const commandCache = { names: new Map<string, string>(), expiresAt: 0 };

export function clearCommandCache(): void {
  commandCache.names.clear();
  commandCache.expiresAt = 0;
  console.log("🔄 命令缓存已清除");
}

/**
 * The command name of an operation: the remembered one, else the first
 * candidate that answers a call with empty arguments, else the first candidate
 * (not remembered). An operation without candidates is its own name.
 */
export async function resolveCommand(operation: string): Promise<string> {
  if (!isDesktopShell()) {
    throw new Error(OUTSIDE_SHELL);
  }
  if (commandCache.expiresAt !== 0 && Date.now() > commandCache.expiresAt) {
    console.log("⏰ 命令缓存已过期，重新检测...");
    clearCommandCache();
  }
  const cached = commandCache.names.get(operation);
  if (cached !== undefined) {
    return cached;
  }
  const candidates: readonly string[] = (CANDIDATES as Record<string, readonly string[]>)[operation] ?? [operation];
  for (const name of candidates) {
    try {
      await invoke(unlisted(name), {});
    } catch {
      continue;
    }
    commandCache.names.set(operation, name);
    commandCache.expiresAt = Date.now() + COMMAND_CACHE_MS;
    console.log(`✅ 检测到命令: ${operation} -> ${name}`);
    return name;
  }
  console.warn(`⚠️ 未能检测到 ${operation} 的正确命令，使用默认值: ${candidates[0]}`);
  return candidates[0];
}

// ---- tolerant mappers --------------------------------------------------------

type Loose = Record<string, JsonValue | undefined>;

function objectOf(raw: unknown): Loose {
  return typeof raw === "object" && raw !== null && !Array.isArray(raw) ? (raw as Loose) : {};
}

/** The first of the keys whose value is set: not absent, null, empty, 0 nor false. */
function firstSet(o: Loose, keys: readonly string[]): JsonValue | undefined {
  for (const k of keys) {
    const v = o[k];
    if (v !== undefined && v !== null && v !== "" && v !== 0 && v !== false) return v;
  }
  return undefined;
}

/** The first of the keys that is present at all: not absent nor null (0 and false count). */
function firstPresent(o: Loose, keys: readonly string[]): JsonValue | undefined {
  for (const k of keys) {
    const v = o[k];
    if (v !== undefined && v !== null) return v;
  }
  return undefined;
}

function text(v: JsonValue | undefined): string | undefined {
  return v === undefined ? undefined : typeof v === "string" ? v : String(v);
}

function count(v: JsonValue | undefined, fallback = 0): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

/** A task's status word, in any case: running, success, error, or idle for anything else. */
export function taskStatus(word: JsonValue | undefined): TaskStatus {
  const w = typeof word === "string" ? word.toLowerCase() : "";
  if (w === "running" || w === "executing" || w === "in_progress") return "running";
  if (w === "success" || w === "completed" || w === "done") return "success";
  if (w === "error" || w === "failed" || w === "failure") return "error";
  return "idle";
}

/**
 * A run's status word, in any case. No word is a run still going. OpenClaw's
 * run log writes "ok" for a run that went well and "skipped" for one it did not
 * start: neither is a failure.
 */
export function runStatus(word: JsonValue | undefined): RunStatus {
  if (word === undefined || word === null) return "running";
  const w = String(word).toLowerCase();
  if (w === "running" || w === "executing") return "running";
  if (w === "success" || w === "completed" || w === "ok") return "success";
  if (w === "skipped") return "skipped";
  return "error";
}

/**
 * Any task object. A missing schedule stays empty and a missing creation or
 * change time stays empty: neither is made up (no every-minute schedule, no
 * "now").
 */
export function normalizeTask(raw: unknown): Task {
  const o = objectOf(raw);
  const task: Task = {
    id: text(firstSet(o, ["id", "task_id", "uuid"])) ?? "",
    name: text(firstSet(o, ["name", "title", "label"])) ?? "Unnamed Task",
    command: text(firstSet(o, ["command", "cmd", "script"])) ?? "",
    message: text(firstSet(o, ["message"])) ?? "",
    payloadKind: text(firstSet(o, ["payloadKind"])) ?? "",
    scheduleKind: text(firstSet(o, ["scheduleKind"])) ?? "",
    schedule: text(firstSet(o, ["schedule", "cron", "cron_expression"])) ?? "",
    enabled: firstPresent(o, ["enabled", "active", "is_enabled"]) === true,
    lastRun: text(firstSet(o, ["last_run", "lastRun", "last_execution"])),
    nextRun: text(firstSet(o, ["next_run", "nextRun", "next_execution"])),
    status: taskStatus(firstSet(o, ["status", "state"])),
    runCount: count(firstPresent(o, ["run_count", "runCount", "execution_count"])),
    errorCount: count(firstPresent(o, ["error_count", "errorCount", "failure_count"])),
    createdAt: text(firstSet(o, ["created_at", "createdAt", "created"])) ?? "",
    updatedAt: text(firstSet(o, ["updated_at", "updatedAt", "updated"])) ?? "",
  };
  const description = text(firstSet(o, ["description"]));
  if (description !== undefined) task.description = description;
  for (const key of ["timeout", "retries", "env"] as const) {
    if (o[key] !== undefined && o[key] !== null) task[key] = o[key];
  }
  return task;
}

/** A run-log line (any JSON the log holds) or the answer of a run started now. No start time is made up. */
export function normalizeExecution(raw: unknown): Execution {
  const o = objectOf(raw);
  const exitCode = firstPresent(o, ["exit_code", "exitCode", "code"]);
  const duration = firstPresent(o, ["duration", "durationMs", "elapsed"]);
  return {
    id: text(firstSet(o, ["id", "execution_id"])) ?? "",
    taskId: text(firstSet(o, ["task_id", "taskId"])) ?? "",
    startTime: text(firstSet(o, ["start_time", "startTime", "started_at"])) ?? "",
    endTime: text(firstSet(o, ["end_time", "endTime", "ended_at"])),
    status: runStatus(firstSet(o, ["status", "state"])),
    exitCode: typeof exitCode === "number" ? exitCode : undefined,
    output: text(firstSet(o, ["output", "stdout", "result"])),
    error: text(firstSet(o, ["error", "stderr", "error_message"])),
    duration: typeof duration === "number" ? duration : undefined,
  };
}

/** The counts under any of their key names. A missing success rate stays missing: no run, no rate. */
export function normalizeTaskStats(raw: unknown): TaskStats {
  const o = objectOf(raw);
  const rate = firstPresent(o, ["success_rate", "successRate"]);
  return {
    total: count(firstPresent(o, ["total", "total_tasks", "count"])),
    active: count(firstPresent(o, ["active", "active_tasks", "enabled"])),
    running: count(firstPresent(o, ["running", "running_tasks", "executing"])),
    errors: count(firstPresent(o, ["errors", "error_count", "failed"])),
    totalRuns: count(firstPresent(o, ["total_runs", "totalRuns", "execution_count"])),
    failedRuns: count(firstPresent(o, ["failed_runs", "failedRuns"])),
    successRate: typeof rate === "number" && Number.isFinite(rate) ? rate : null,
  };
}

/** A list answer: an array, or an object whose first array among these members holds the tasks. */
function taskList(raw: unknown): unknown[] {
  if (Array.isArray(raw)) return raw;
  const o = objectOf(raw);
  for (const key of ["tasks", "scheduled_tasks", "items", "data", "results"]) {
    const v = o[key];
    if (Array.isArray(v)) return v;
  }
  return [];
}

// ---- the calls ---------------------------------------------------------------

type Operation = keyof typeof CANDIDATES;

async function call<T>(
  name: Operation | { fixed: string },
  args: Record<string, unknown>,
  failure: string,
  map: (reply: unknown) => T,
): Promise<T> {
  try {
    if (!isDesktopShell()) {
      throw new Error(OUTSIDE_SHELL);
    }
    const command = typeof name === "string" ? await resolveCommand(name) : name.fixed;
    return map(await invoke(unlisted(command), args));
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
    return call("getTasks", {}, "Failed to get scheduled tasks:", (reply) => taskList(reply).map(normalizeTask));
  },
  async getStats(): Promise<TaskStats> {
    if (!isDesktopShell()) return EMPTY_STATS;
    return call("getStats", {}, "Failed to get task stats:", normalizeTaskStats);
  },
  async getExecutions(limit = 24): Promise<Execution[]> {
    if (!isDesktopShell()) return [];
    return call("getExecutions", { query: { limit } }, "Failed to get task executions:", (runs) =>
      Array.isArray(runs) ? runs.map(normalizeExecution) : [],
    );
  },
  createTask: (input: TaskInput) =>
    call("createTask", { input: inputArgs(input) }, "Failed to create scheduled task:", normalizeTask),
  updateTask: (taskId: string, input: TaskInput) =>
    call("updateTask", { taskId, input: inputArgs(input) }, "Failed to update scheduled task:", normalizeTask),
  deleteTask: (taskId: string) => call("deleteTask", { taskId }, "Failed to delete scheduled task:", () => undefined),
  enableTask: (taskId: string) => call("enableTask", { taskId }, "Failed to enable scheduled task:", normalizeTask),
  disableTask: (taskId: string) => call("disableTask", { taskId }, "Failed to disable scheduled task:", normalizeTask),
  duplicateTask: (taskId: string) =>
    call({ fixed: COMMANDS.duplicateTask }, { taskId }, "Failed to duplicate scheduled task:", normalizeTask),
  triggerTask: (taskId: string) => call("triggerTask", { taskId }, "Failed to trigger scheduled task:", normalizeExecution),
  validateCron: (expression: string) =>
    call({ fixed: COMMANDS.validateCron }, { expression: expression.trim() }, "Failed to validate cron expression:", (check) => check as CronValidation),
  /** Writes the tasks (all when no id is given) to `path`; answers the path. */
  exportTasks: (path: string, taskIds: string[] | null) =>
    call({ fixed: COMMANDS.exportTasks }, { taskIds, path }, "Failed to export scheduled tasks:", (written) => String(written)),
  importTasks: (path: string) =>
    call({ fixed: COMMANDS.importTasks }, { config: "", path }, "Failed to import scheduled tasks:", (tasks) =>
      taskList(tasks).map(normalizeTask),
    ),
};
