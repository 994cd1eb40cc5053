// Scheduled tasks.
import { command, type JsonValue, type NoArgs } from "./core";

export interface ScheduledTask {
  id: string;
  name: string;
  command: string;
  schedule: string;
  enabled: boolean;
  lastRun: string | null;
  nextRun: string | null;
  status: string;
  runCount: number;
  errorCount: number;
  createdAt: string;
  updatedAt: string;
  description: string | null;
  /** The stored message (agent turn) or text (system event), which the edit form sends back. */
  message: string | null;
  /** "agentTurn", "systemEvent", or the stored kind of a job of another kind. */
  payloadKind: string;
  /** "cron", "every", "at", "interval" or "unknown". */
  scheduleKind: string;
}

export interface CreateTaskInput {
  name: string;
  command: string;
  schedule: string;
  enabled?: boolean | null;
  description?: string | null;
  payloadKind?: string | null;
}

export interface UpdateTaskInput {
  name?: string | null;
  command?: string | null;
  schedule?: string | null;
  enabled?: boolean | null;
  description?: string | null;
  payloadKind?: string | null;
}

/** A run-log line as the agent wrote it, with the members the back end adds. */
export interface TaskExecution {
  id: string;
  taskId?: JsonValue;
  startTime?: string;
  endTime?: string;
  output?: JsonValue;
  [member: string]: JsonValue | undefined;
}

/** Answer of `trigger_scheduled_task`. */
export interface TaskRun {
  id: string;
  taskId: string;
  startTime: string;
  /** "running" while OpenClaw has the run queued; "success" when it ran at once. */
  status: "running" | "success";
  output: string;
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

/** The schedule check: the next runs, or a code (and its field and value) the page words. */
export interface CronValidation {
  valid: boolean;
  kind?: "cron" | "every" | "at";
  zone?: string;
  nextRuns?: string[];
  humanReadable?: string;
  error?: string;
  errorCode?: "empty" | "field_count" | "field" | "duration" | "time" | "past" | "too_far" | "no_next";
  errorField?: string;
  errorValue?: string;
}

/** The back end's scheduled-task commands. */
export const TASK_COMMANDS = {
  get_scheduled_tasks: command<NoArgs, ScheduledTask[]>(),
  create_scheduled_task: command<{ input: CreateTaskInput }, ScheduledTask>(),
  update_scheduled_task: command<{ taskId: string; input: UpdateTaskInput }, ScheduledTask>(),
  delete_scheduled_task: command<{ taskId: string }, null>(),
  enable_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  disable_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  duplicate_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  trigger_scheduled_task: command<{ taskId: string }, TaskRun>(),
  stop_running_task: command<{ taskId: string }, null>(),
  get_task_executions: command<{ query: { taskId?: string; limit?: number } | null }, JsonValue[]>(),
  get_task_next_run: command<{ taskId: string }, string | null>(),
  get_task_stats: command<NoArgs, TaskStats>(),
  validate_cron_expression: command<{ expression: string }, CronValidation>(),
  export_scheduled_tasks: command<{ taskIds?: string[] | null; path?: string }, string>(),
  import_scheduled_tasks: command<{ config: string; path?: string }, ScheduledTask[]>(),
};
