import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import type { ScheduledTask } from "@/lib/commands";
import { normalizeExecution, normalizeTask, taskCommands } from "./task-commands";
import { filterTasks, formatDuration, sortTasks, taskHealth } from "./task-format";
import { checkMessage } from "./TaskFormDialog";

beforeEach(() => fakeBridge.reset());

/** A task as the back end's task view sends it. */
function taskView(over: Partial<ScheduledTask> = {}): ScheduledTask {
  return {
    id: "a",
    name: "Backup",
    command: "[Agent: main] hi",
    schedule: "0 9 * * *",
    enabled: true,
    lastRun: null,
    nextRun: null,
    status: "idle",
    runCount: 0,
    errorCount: 0,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "2026-01-02T00:00:00Z",
    description: null,
    message: "hi",
    payloadKind: "agentTurn",
    scheduleKind: "cron",
    ...over,
  };
}

describe("task command layer", () => {
  it("calls each command once by its fixed name, never probing with empty arguments", async () => {
    fakeBridge
      .answer("create_scheduled_task", taskView({ name: "n" }))
      .answer("update_scheduled_task", taskView({ name: "m" }))
      .answer("trigger_scheduled_task", { id: "r", taskId: "a", startTime: "2026-01-03T00:00:00Z", status: "running", output: "" })
      .answer("get_task_executions", [{ id: "x", status: "ok" }])
      .answer("get_scheduled_tasks", [taskView()]);
    const input = { name: " n ", description: " ", command: " c ", schedule: " 0 9 * * * ", enabled: true, payloadKind: "systemEvent" as const };
    await taskCommands.createTask(input);
    await taskCommands.updateTask("a", input);
    const run = await taskCommands.triggerTask("a");
    const runs = await taskCommands.getExecutions();
    const tasks = await taskCommands.getTasks();
    expect(fakeBridge.calls).toEqual([
      { name: "create_scheduled_task", args: { input: { name: "n", command: "c", schedule: "0 9 * * *", enabled: true, payloadKind: "systemEvent" } } },
      { name: "update_scheduled_task", args: { taskId: "a", input: { name: "n", command: "c", schedule: "0 9 * * *", enabled: true, payloadKind: "systemEvent" } } },
      { name: "trigger_scheduled_task", args: { taskId: "a" } },
      { name: "get_task_executions", args: { query: { limit: 24 } } },
      { name: "get_scheduled_tasks", args: {} },
    ]);
    expect(run.status).toBe("running");
    expect(runs[0].status).toBe("success");
    expect(tasks.map((t) => t.id)).toEqual(["a"]);
  });

  it("passes a refusal on unchanged", async () => {
    fakeBridge.fail("delete_scheduled_task", "Task not found");
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(taskCommands.deleteTask("x")).rejects.toBe("Task not found");
  });

  it("maps the task view's status words and keeps the stored message beside the display line", () => {
    const cases: [string, string][] = [["running", "running"], ["success", "success"], ["error", "error"], ["skipped", "idle"], ["idle", "idle"]];
    for (const [status, want] of cases) {
      expect(normalizeTask(taskView({ status })).status, status).toBe(want);
    }
    const task = normalizeTask(taskView({ scheduleKind: "every", schedule: "every 60000ms", lastRun: null, description: null }));
    expect(task).toMatchObject({ command: "[Agent: main] hi", message: "hi", payloadKind: "agentTurn", scheduleKind: "every", schedule: "every 60000ms" });
    expect(task.lastRun).toBeUndefined();
    expect(task.description).toBeUndefined();
    // A job of a kind the page does not know keeps its message empty and its stored kinds.
    expect(normalizeTask(taskView({ message: null, payloadKind: "webhook", scheduleKind: "unknown" }))).toMatchObject({
      message: "",
      payloadKind: "webhook",
      scheduleKind: "unknown",
    });
  });

  it("maps a run-log line, a run started now and a line that is no object", () => {
    const runCases: [unknown, string][] = [["ok", "success"], ["error", "error"], ["skipped", "skipped"], [undefined, "running"], ["success", "success"], ["weird", "error"]];
    for (const [status, want] of runCases) {
      expect(normalizeExecution({ id: "a", status: status as string }).status, String(status)).toBe(want);
    }
    const line = { ts: 2, jobId: "j", action: "finished", status: "error", error: "boom", summary: "s", runAtMs: 1, durationMs: 1500, id: "j-2", taskId: "j", startTime: "2026-01-01T00:00:00Z", endTime: "2026-01-01T00:00:01Z", output: "s" };
    expect(normalizeExecution(line)).toEqual({ id: "j-2", taskId: "j", startTime: "2026-01-01T00:00:00Z", endTime: "2026-01-01T00:00:01Z", status: "error", output: "s", error: "boom", duration: 1500 });
    // No start time is made up for a line without one.
    expect(normalizeExecution(7)).toEqual({ id: "", taskId: "", startTime: "", endTime: undefined, status: "running", output: undefined, error: undefined, duration: undefined });
  });

  it("hands the stats on as the back end counts them, no rate while no run has finished", async () => {
    const stats = { total: 1, active: 1, running: 0, errors: 0, totalRuns: 0, failedRuns: 0, successRate: null };
    fakeBridge.answer("get_task_stats", stats);
    expect(await taskCommands.getStats()).toEqual(stats);
  });
});

describe("schedule check wording", () => {
  const t = ((key: string, o?: Record<string, unknown>) => (o ? `${key}${JSON.stringify(o)}` : key)) as never;
  it("words the check's codes, not its English text", () => {
    expect(checkMessage({ valid: false, errorCode: "field", errorField: "hour", errorValue: "25", error: "The hour field…" }, t)).toBe(
      'scheduled_tasks.cron_errors.field{"field":"scheduled_tasks.cron_errors.fields.hour","value":"25","defaultValue":"The hour field…"}',
    );
    expect(checkMessage({ valid: false, error: "old back end" }, t)).toBe("old back end");
    const ok = checkMessage({ valid: true, kind: "cron", zone: "Asia/Shanghai", nextRuns: ["2026-12-17T01:00:00+00:00"] }, t);
    expect(ok.startsWith("scheduled_tasks.cron_kinds.cron · scheduled_tasks.cron_next_runs")).toBe(true);
    expect(ok).toContain("Asia/Shanghai");
  });
});

describe("task display rules", () => {
  it("computes health and durations", () => {
    expect(taskHealth({ runCount: 0, errorCount: 3 })).toBe(100);
    expect(taskHealth({ runCount: 4, errorCount: 5 })).toBe(0);
    expect([999, 1500, 61000, 0, undefined].map(formatDuration)).toEqual(["999ms", "1.5s", "1m 1s", "--", "--"]);
  });

  it("orders running, enabled and sooner tasks first and filters by text, status and state", () => {
    const base = normalizeTask(taskView({ id: "x", name: "Nightly" }));
    const tasks = [
      { ...base, id: "off", enabled: false, nextRun: "2026-01-01T00:00:00Z" },
      { ...base, id: "late", enabled: true, nextRun: "2026-03-01T00:00:00Z" },
      { ...base, id: "never", enabled: true },
      { ...base, id: "soon", enabled: true, nextRun: "2026-02-01T00:00:00Z", name: "Backup" },
      { ...base, id: "run", enabled: false, status: "running" as const },
    ];
    expect(sortTasks(tasks).map((t) => t.id)).toEqual(["run", "soon", "late", "never", "off"]);
    expect(filterTasks(tasks, { search: " backup ", status: "all", enabled: "all" }).map((t) => t.id)).toEqual(["soon"]);
    expect(filterTasks(tasks, { search: "", status: "all", enabled: "disabled" }).map((t) => t.id)).toEqual(["off", "run"]);
  });
});
