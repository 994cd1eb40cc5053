import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import { normalizeExecution, normalizeTask, normalizeTaskStats, taskCommands } from "./task-commands";
import { filterTasks, formatDuration, sortTasks, taskHealth } from "./task-format";
import { checkMessage } from "./TaskFormDialog";

beforeEach(() => fakeBridge.reset());

describe("task command layer", () => {
  it("calls each command once by its fixed name, never probing with empty arguments", async () => {
    fakeBridge
      .answer("create_scheduled_task", { id: "a", name: "n" })
      .answer("update_scheduled_task", { id: "a", name: "m" })
      .answer("trigger_scheduled_task", { id: "r", taskId: "a", status: "running" })
      .answer("get_task_executions", [{ id: "x", status: "ok" }])
      .answer("get_scheduled_tasks", { items: [{ id: "a" }] });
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

  it("maps OpenClaw's status words and keeps the stored message beside the display line", () => {
    const cases: [unknown, string][] = [["ok", "success"], ["OK", "success"], ["COMPLETED", "success"], ["error", "error"], ["skipped", "idle"], ["x", "idle"], [undefined, "idle"]];
    for (const [status, want] of cases) {
      expect(normalizeTask({ id: "a", status }).status).toBe(want);
    }
    const runCases: [unknown, string][] = [["ok", "success"], ["error", "error"], ["skipped", "skipped"], [undefined, "running"], ["weird", "error"]];
    for (const [status, want] of runCases) {
      expect(normalizeExecution({ id: "a", status }).status).toBe(want);
    }
    const task = normalizeTask({ id: "a", command: "[Agent: main] hi", message: "hi", payloadKind: "agentTurn", scheduleKind: "every", schedule: "every 60000ms" });
    expect(task).toMatchObject({ command: "[Agent: main] hi", message: "hi", payloadKind: "agentTurn", scheduleKind: "every" });
    expect(normalizeTask({ title: "T" }).name).toBe("T");
    expect(normalizeTask({}).schedule).toBe("* * * * *");
    expect(normalizeTaskStats({ total_tasks: 3, enabled: 2 })).toEqual({ total: 3, active: 2, running: 0, errors: 0, totalRuns: 0, failedRuns: 0, successRate: 100 });
    // No finished run: no rate, never a success figure.
    expect(normalizeTaskStats({ total: 1, totalRuns: 0, failedRuns: 0, successRate: null }).successRate).toBeNull();
    expect(normalizeTaskStats({ totalRuns: 3, failedRuns: 2, errors: 1, successRate: 33.3 })).toMatchObject({ failedRuns: 2, successRate: 33.3 });
    expect(normalizeExecution({ durationMs: 1500, summary: "s", output: "o" })).toMatchObject({ duration: 1500, output: "o" });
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
    const base = normalizeTask({ id: "x" });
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
