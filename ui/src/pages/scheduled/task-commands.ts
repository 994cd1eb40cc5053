// The calls between the tasks page and the scheduled-task commands. Each
// operation finds its command among a list of candidate names (the first that
// answers is remembered for five minutes), and every answer goes through
// tolerant mappers that accept several key names per field. The back end's
// own names come first; with it, only the two reading commands answer the
// probe's empty arguments, the others refuse them before their body runs.
// The probes go to every candidate as it stands (unlisted, with no
// arguments); the real call of the back end's own name goes through the typed
// command map, with the arguments that command takes.
import { invoke, isDesktopShell, unlisted } from "@/lib/bridge";
import type { ArgsParam, CronValidation, JsonValue, TaskStats } from "@/lib/commands";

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

/** The back end's own name of each operation (its first candidate), a command of the typed map. */
export const LISTED = {
  getTasks: "get_scheduled_tasks",
  createTask: "create_scheduled_task",
  updateTask: "update_scheduled_task",
  deleteTask: "delete_scheduled_task",
  enableTask: "enable_scheduled_task",
  disableTask: "disable_scheduled_task",
  triggerTask: "trigger_scheduled_task",
  getStats: "get_task_stats",
  getExecutions: "get_task_executions",
} as const satisfies { [O in keyof typeof CANDIDATES]: (typeof CANDIDATES)[O][0] };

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
type Listed<O extends Operation> = (typeof LISTED)[O];

/** Sends one call, logging a failure with its prefix and passing it on unchanged. */
async function logged<T>(failure: string, send: () => Promise<T>): Promise<T> {
  try {
    if (!isDesktopShell()) {
      throw new Error(OUTSIDE_SHELL);
    }
    return await send();
  } catch (error) {
    console.error(failure, error);
    throw error;
  }
}

/**
 * An operation's call: its command resolved, then the back end's own name
 * through the typed map (the arguments checked against that command's), or
 * another candidate that answered the probe by its name as it stands, with the
 * same arguments.
 */
function call<O extends Operation, T>(
  operation: O,
  failure: string,
  map: (reply: unknown) => T,
  ...args: ArgsParam<Listed<O>>
): Promise<T> {
  return logged(failure, async () => {
    const command = await resolveCommand(operation);
    const listed: Listed<O> = LISTED[operation];
    return map(command === listed ? await invoke(listed, ...args) : await invoke(unlisted(command), args[0] ?? {}));
  });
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
    return call("getTasks", "Failed to get scheduled tasks:", (reply) => taskList(reply).map(normalizeTask), {});
  },
  async getStats(): Promise<TaskStats> {
    if (!isDesktopShell()) return EMPTY_STATS;
    return call("getStats", "Failed to get task stats:", normalizeTaskStats, {});
  },
  async getExecutions(limit = 24): Promise<Execution[]> {
    if (!isDesktopShell()) return [];
    return call("getExecutions", "Failed to get task executions:", (runs) => (Array.isArray(runs) ? runs.map(normalizeExecution) : []), {
      query: { limit },
    });
  },
  createTask: (input: TaskInput) => call("createTask", "Failed to create scheduled task:", normalizeTask, { input: inputArgs(input) }),
  updateTask: (taskId: string, input: TaskInput) =>
    call("updateTask", "Failed to update scheduled task:", normalizeTask, { taskId, input: inputArgs(input) }),
  deleteTask: (taskId: string) => call("deleteTask", "Failed to delete scheduled task:", () => undefined, { taskId }),
  enableTask: (taskId: string) => call("enableTask", "Failed to enable scheduled task:", normalizeTask, { taskId }),
  disableTask: (taskId: string) => call("disableTask", "Failed to disable scheduled task:", normalizeTask, { taskId }),
  duplicateTask: (taskId: string) =>
    logged("Failed to duplicate scheduled task:", async () => normalizeTask(await invoke(COMMANDS.duplicateTask, { taskId }))),
  triggerTask: (taskId: string) => call("triggerTask", "Failed to trigger scheduled task:", normalizeExecution, { taskId }),
  validateCron: (expression: string): Promise<CronValidation> =>
    logged("Failed to validate cron expression:", () => invoke(COMMANDS.validateCron, { expression: expression.trim() })),
  /** Writes the tasks (all when no id is given) to `path`; answers the path. */
  exportTasks: (path: string, taskIds: string[] | null) =>
    logged("Failed to export scheduled tasks:", async () => String(await invoke(COMMANDS.exportTasks, { taskIds, path }))),
  importTasks: (path: string) =>
    logged("Failed to import scheduled tasks:", async () =>
      taskList(await invoke(COMMANDS.importTasks, { config: "", path })).map(normalizeTask),
    ),
};
