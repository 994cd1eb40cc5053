import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import { BACKEND_COMMANDS } from "@/lib/commands";
import {
  CANDIDATES,
  clearCommandCache,
  COMMANDS,
  EMPTY_STATS,
  LISTED,
  normalizeExecution,
  normalizeTask,
  normalizeTaskStats,
  taskCommands,
  type Task,
} from "./task-commands";
import i18n, { loadPageTexts } from "@/i18n";
import { filterTasks, formatDuration, scheduleText, sortTasks, taskHealth, tasksNow } from "./task-format";
import { checkMessage } from "./TaskFormDialog";
import { taskView } from "./task-fixture";

beforeEach(() => {
  fakeBridge.reset();
  vi.spyOn(console, "log").mockImplementation(() => {});
  clearCommandCache();
});

describe("task command layer", () => {
  // The back end's commands refuse a call without their arguments before their body runs.
  function needs<T>(key: string, value: T) {
    return (args: Record<string, unknown>) => {
      if (!(key in args)) throw `invalid args \`${key}\` for command: missing field`;
      return value;
    };
  }

  // What the page sends by name (after the probe, or without one) is a command
  // of the typed map, whose arguments the type check holds the call to.
  it("sends the back end's own names, each the first candidate of its operation and a command of the typed map", () => {
    expect(Object.keys(LISTED).sort()).toEqual(Object.keys(CANDIDATES).sort());
    for (const [operation, name] of Object.entries(LISTED)) {
      expect(CANDIDATES[operation as keyof typeof CANDIDATES][0], operation).toBe(name);
      expect(BACKEND_COMMANDS, operation).toHaveProperty(name);
    }
    for (const name of Object.values(COMMANDS)) {
      expect(BACKEND_COMMANDS, name).toHaveProperty(name);
    }
  });

  it("probes each candidate with empty arguments, then sends the back end's own name with the real arguments", async () => {
    fakeBridge
      .answerWith("create_scheduled_task", needs("input", taskView({ name: "n" })))
      .answerWith("update_scheduled_task", needs("taskId", taskView({ name: "m" })))
      .answerWith("trigger_scheduled_task", needs("taskId", { id: "r", taskId: "a", startTime: "2026-01-03T00:00:00Z", status: "running", output: "" }))
      .answerWith("get_task_executions", needs("query", [{ id: "x", status: "ok" }]));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const input = { name: " n ", description: " ", command: " c ", schedule: " 0 9 * * * ", enabled: true, payloadKind: "systemEvent" as const };
    const sent = { name: "n", command: "c", schedule: "0 9 * * *", enabled: true, payloadKind: "systemEvent" };
    await taskCommands.createTask(input);
    await taskCommands.createTask(input);
    const probes = ["create_scheduled_task", "create_task", "add_scheduled_task", "add_task"].map((name) => ({ name, args: {} }));
    const create = { name: "create_scheduled_task", args: { input: sent } };
    // Nothing answered the probe, so nothing is remembered: the second create probes again.
    expect(fakeBridge.calls).toEqual([...probes, create, ...probes, create]);

    fakeBridge.calls = [];
    await taskCommands.updateTask("a", input);
    const run = await taskCommands.triggerTask("a");
    const runs = await taskCommands.getExecutions();
    expect(fakeBridge.calls.filter((c) => Object.keys(c.args ?? {}).length > 0)).toEqual([
      { name: "update_scheduled_task", args: { taskId: "a", input: sent } },
      { name: "trigger_scheduled_task", args: { taskId: "a" } },
      { name: "get_task_executions", args: { query: { limit: 24 } } },
    ]);
    expect(fakeBridge.names()).toEqual([
      "update_scheduled_task", "update_task", "modify_task", "update_scheduled_task",
      "trigger_scheduled_task", "trigger_task", "run_task", "execute_task", "trigger_scheduled_task",
      "get_task_executions", "get_task_history", "task_execution_history", "get_task_executions",
    ]);
    expect(run.status).toBe("running");
    expect(runs[0].status).toBe("success");
  });

  it("remembers a name that answered for 300 s, then probes again", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(new Date("2026-12-16T10:00:00Z"));
      fakeBridge.answer("get_scheduled_tasks", { items: [taskView()] }).answer("get_task_stats", { total_tasks: 3, enabled: 2 });
      const load = () => Promise.all([taskCommands.getTasks(), taskCommands.getStats()]);
      const [tasks, stats] = await load();
      expect(tasks.map((t) => t.id)).toEqual(["a"]);
      expect(stats).toEqual({ total: 3, active: 2, running: 0, errors: 0, totalRuns: 0, failedRuns: 0, successRate: null });
      expect([fakeBridge.count("get_scheduled_tasks"), fakeBridge.count("get_task_stats")]).toEqual([2, 2]);

      vi.setSystemTime(new Date("2026-12-16T10:04:59Z"));
      await load();
      expect([fakeBridge.count("get_scheduled_tasks"), fakeBridge.count("get_task_stats")]).toEqual([3, 3]);

      vi.setSystemTime(new Date("2026-12-16T10:05:01Z"));
      await load();
      expect([fakeBridge.count("get_scheduled_tasks"), fakeBridge.count("get_task_stats")]).toEqual([5, 5]);
      // No other candidate was tried: the first one answered.
      expect(fakeBridge.names().every((n) => n === "get_scheduled_tasks" || n === "get_task_stats")).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("finds a later candidate when the first is not offered, and reads the list under any of its members", async () => {
    fakeBridge.answer("list_tasks", { data: [{ task_id: "t1", title: "Nightly", cron: "0 2 * * *", active: true, state: "COMPLETED" }] });
    const [task] = await taskCommands.getTasks();
    expect(fakeBridge.names()).toEqual(["get_scheduled_tasks", "get_tasks", "list_scheduled_tasks", "list_tasks", "list_tasks"]);
    expect(task).toMatchObject({ id: "t1", name: "Nightly", schedule: "0 2 * * *", enabled: true, status: "success" });
    fakeBridge.reset();
    clearCommandCache();
    fakeBridge.answer("get_scheduled_tasks", "no list");
    expect(await taskCommands.getTasks()).toEqual([]);
  });

  it("maps any task, run and statistics object by its alternative keys, making up no schedule, time or rate", () => {
    const tasks: [unknown, Partial<ReturnType<typeof normalizeTask>>][] = [
      [{ id: "a", title: "From title" }, { name: "From title" }],
      [{ id: "a", label: "L", name: "" }, { name: "L" }],
      [{ id: "a" }, { name: "Unnamed Task", schedule: "", createdAt: "", updatedAt: "", enabled: false, runCount: 0 }],
      [{ uuid: "u", cron_expression: "*/5 * * * *", is_enabled: false, execution_count: 4, failure_count: 1 }, { id: "u", schedule: "*/5 * * * *", enabled: false, runCount: 4, errorCount: 1 }],
      [{ id: "a", status: "In_Progress" }, { status: "running" }],
      [{ id: "a", status: "Failure" }, { status: "error" }],
      [{ id: "a", status: "paused" }, { status: "idle" }],
      [{ id: "a", last_execution: "2026-01-01T00:00:00Z", next_run: "2026-01-02T00:00:00Z", created: "c", updated: "u" }, { lastRun: "2026-01-01T00:00:00Z", nextRun: "2026-01-02T00:00:00Z", createdAt: "c", updatedAt: "u" }],
    ];
    for (const [raw, want] of tasks) {
      expect(normalizeTask(raw), JSON.stringify(raw)).toMatchObject(want);
    }
    const runs: [unknown, Partial<ReturnType<typeof normalizeExecution>>][] = [
      [{ execution_id: "e", task_id: "t", started_at: "s", ended_at: "e2", state: "Completed", code: 0, stdout: "o", stderr: "x", elapsed: 5 }, { id: "e", taskId: "t", startTime: "s", endTime: "e2", status: "success", exitCode: 0, output: "o", error: "x", duration: 5 }],
      [{ id: "r", status: "executing" }, { status: "running", startTime: "" }],
      [{ id: "r", result: "done", error_message: "boom", duration: 0 }, { output: "done", error: "boom", duration: 0 }],
    ];
    for (const [raw, want] of runs) {
      expect(normalizeExecution(raw), JSON.stringify(raw)).toMatchObject(want);
    }
    expect(normalizeTaskStats({ total: 4, active_tasks: 3, running_tasks: 1, failed: 2, total_runs: 9, success_rate: 0 })).toEqual({
      total: 4, active: 3, running: 1, errors: 2, totalRuns: 9, failedRuns: 0, successRate: 0,
    });
    expect(normalizeTaskStats(null)).toEqual(EMPTY_STATS);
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

describe("tasks now", () => {
  it("shows no past next run, and while the gateway is stopped neither a run nor a next run", () => {
    const now = Date.UTC(2026, 11, 17, 10, 42);
    const at = (minutes: number) => new Date(now + minutes * 60_000).toISOString();
    const cases: [string, Partial<Task>, boolean, Partial<Task> & { interrupted?: boolean }][] = [
      ["a coming run", { nextRun: at(5) }, false, { nextRun: at(5), status: "idle" }],
      ["a past run", { nextRun: at(-36) }, false, { nextRun: undefined }],
      ["an unreadable time", { nextRun: "soon" }, false, { nextRun: undefined }],
      ["a run going on", { status: "running", nextRun: at(-1) }, false, { status: "running", nextRun: undefined }],
      ["a coming run, gateway stopped", { nextRun: at(5) }, true, { nextRun: undefined }],
      ["a run the stopped gateway left", { status: "running", nextRun: at(-40) }, true, { status: "idle", interrupted: true, nextRun: undefined }],
      ["a failed run, gateway stopped", { status: "error" }, true, { status: "error" }],
    ];
    for (const [what, over, stopped, want] of cases) {
      const task = normalizeTask(taskView()) as Task;
      const [shown] = tasksNow([{ ...task, ...over }], stopped, now);
      expect(shown, what).toMatchObject(want);
      if (!("interrupted" in want)) expect(shown.interrupted, what).toBeUndefined();
    }
  });
});


describe("schedule text", () => {
  it("reads a repeat in its largest whole unit and a single run as its local time, in the page's language", async () => {
    await loadPageTexts();
    const now = new Date(2026, 11, 18, 9, 0);
    const local = (y: number, m: number, d: number, h: number, min: number) => new Date(y, m, d, h, min).toISOString();
    const cases: [string, string, string][] = [
      ["every 3600000ms", "每 1 小时", "Every 1 hour"],
      ["every 5400000ms", "每 90 分钟", "Every 90 minutes"],
      ["every 172800000ms", "每 2 天", "Every 2 days"],
      ["interval 5000ms", "每 5 秒", "Every 5 seconds"],
      ["every 1500ms", "每 1500 毫秒", "Every 1500 milliseconds"],
      [`at ${local(2026, 11, 20, 22, 41)}`, "单次：12/20 22:41", "Once: 12/20 22:41"],
      [`at ${local(2027, 0, 2, 8, 5)}`, "单次：2027/01/02 08:05", "Once: 2027/01/02 08:05"],
      ["0 2 * * *", "0 2 * * *", "0 2 * * *"],
      ["at soon", "at soon", "at soon"],
    ];
    try {
      for (const [stored, zh, en] of cases) {
        await i18n.changeLanguage("zh-CN");
        expect(scheduleText(stored, i18n.t, now), stored).toBe(zh);
        await i18n.changeLanguage("en-US");
        expect(scheduleText(stored, i18n.t, now), stored).toBe(en);
      }
    } finally {
      await i18n.changeLanguage("zh-CN");
    }
  });
});
