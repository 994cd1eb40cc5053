import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import { TooltipProvider } from "@/components/ui/tooltip";
import { flush } from "../dashboard/page-test-setup";
import ScheduledTasksPage from "./ScheduledTasksPage";
import { TASK_EVENTS } from "./task-events";
import { taskView } from "./task-fixture";

const task = taskView({ runCount: 1 });

function backEnd(runs: unknown[] = []) {
  fakeBridge
    .answer("get_scheduled_tasks", [task])
    .answer("get_task_stats", { total: 1, active: 1, running: 0, errors: 0, totalRuns: 1, successRate: 100 })
    .answer("get_task_executions", runs)
    .answer("validate_cron_expression", { valid: true });
}

async function openPage() {
  const view = render(
    <TooltipProvider>
      <ScheduledTasksPage />
    </TooltipProvider>,
  );
  await flush(100);
  return view;
}

const logged = (level: "log" | "debug") => vi.mocked(console[level]).mock.calls.map((c) => String(c[0]));

describe("scheduled tasks page", { timeout: 30000 }, () => {
  it("listens to every task event while it is open, reloads on each, and stops listening when left", async () => {
    backEnd();
    fakeBridge.refuseListen("task:updated", "not allowed");
    const view = await openPage();
    expect(TASK_EVENTS.filter((e) => fakeBridge.listeners(e) !== 1)).toEqual(["task:updated"]);
    expect(logged("log")).toContain("✅ 成功监听 8 个事件");
    expect(logged("debug").some((line) => line.includes("task:updated"))).toBe(true);

    const before = fakeBridge.count("get_scheduled_tasks");
    fakeBridge.emit("tasks-changed", { id: "a" });
    await flush();
    expect(fakeBridge.count("get_scheduled_tasks")).toBe(before + 1);
    expect(fakeBridge.count("get_task_stats")).toBeGreaterThan(0);
    expect(logged("log").some((line) => line.includes("tasks-changed"))).toBe(true);

    view.unmount();
    await flush();
    expect(TASK_EVENTS.filter((e) => fakeBridge.listeners(e) > 0)).toEqual([]);
  });

  it("says at debug that it polls when no event can be listened to", async () => {
    backEnd();
    for (const e of TASK_EVENTS) fakeBridge.refuseListen(e, "no events");
    await openPage();
    expect(logged("debug")).toContain("⚠️ 事件监听不可用，将使用轮询方式");
    expect(logged("log").some((line) => line.startsWith("✅ 成功监听"))).toBe(false);
  });

  it("draws a run's output as Markdown in the run detail", async () => {
    backEnd([
      {
        id: "run-1",
        taskId: "a",
        startTime: "2026-01-02T03:00:00+00:00",
        status: "ok",
        output: "**All done**\n\n| file | size |\n| --- | --- |\n| a.txt | 3 |\n\n- [x] copied\n- ~~skipped~~\n\nsee https://example.com/report",
        durationMs: 1500,
      },
    ]);
    await openPage();
    fireEvent.click(screen.getByTestId("tab-history"));
    await flush();
    fireEvent.click(screen.getByTestId("run-row"));
    const output = screen.getByTestId("run-output");
    expect(output.querySelector("strong")?.textContent).toBe("All done");
    expect([...output.querySelectorAll("th")].map((th) => th.textContent)).toEqual(["file", "size"]);
    expect(output.querySelector("input[type=checkbox]")).not.toBeNull();
    expect(output.querySelector("del")?.textContent).toBe("skipped");
    expect(output.querySelector("a")?.getAttribute("href")).toBe("https://example.com/report");
  });

  it("alerts with the form's message when a required field holds only blanks, and sends nothing", async () => {
    backEnd();
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    await openPage();
    fireEvent.click(screen.getByTestId("task-create"));
    const form = screen.getByTestId("task-form");
    fireEvent.change(form.querySelector("input[name=name]")!, { target: { value: "   " } });
    fireEvent.change(form.querySelector("textarea[name=command]")!, { target: { value: "say hi" } });
    fireEvent.change(form.querySelector("input[name=schedule]")!, { target: { value: "0 9 * * *" } });
    fireEvent.click(screen.getByTestId("task-submit"));
    await flush();
    expect(alert.mock.calls).toEqual([["请完整填写任务名称、指令与调度周期。"]]);
    expect(document.activeElement?.getAttribute("name")).toBe("name");
    expect(fakeBridge.names().filter((n) => n.startsWith("create") || n.startsWith("add_"))).toEqual([]);
  });
});
