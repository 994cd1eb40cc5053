import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { fakeBridge } from "@/lib/fake-bridge";
import { useServiceStatusStore } from "@/stores/service-status";
import { TooltipProvider } from "@/components/ui/tooltip";
import i18n from "@/i18n";
import { flush, gatewayStatus } from "../dashboard/page-test-setup";
import ScheduledTasksPage from "./ScheduledTasksPage";
import { TASK_EVENTS } from "./task-events";
import { taskView } from "./task-fixture";

const task = taskView({ runCount: 1 });

function backEnd(runs: unknown[] = [], tasks: unknown[] = [task]) {
  fakeBridge
    .answer("get_scheduled_tasks", tasks)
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

  it("says that no task runs while the gateway is stopped, and shows no run it left or next run as going on", async () => {
    const gateway = (running: boolean) => gatewayStatus(running ? { running, pid: 4321 } : {});
    const at = (minutes: number) => new Date(Date.now() + minutes * 60_000).toISOString();
    backEnd(
      [],
      [
        taskView({ id: "a", name: "Backup", status: "running", nextRun: at(-36), runCount: 3 }),
        taskView({ id: "b", name: "Digest", nextRun: at(90) }),
      ],
    );
    fakeBridge.answer("get_task_stats", { total: 2, active: 2, running: 1, errors: 0, totalRuns: 3, successRate: 100 });
    useServiceStatusStore.setState({ status: gateway(false), settled: true });
    await openPage();
    const card = (id: string) => document.querySelector(`[data-testid=task-card][data-task-id="${id}"]`)!;
    const nextRun = (id: string) => card(id).querySelector("[data-testid=task-next-run]")!.textContent;
    const summary = () => screen.getAllByTestId("summary-value").map((e) => e.textContent);
    expect(screen.getByTestId("tasks-gateway-stopped").textContent).toContain("定时任务不会执行");
    expect(card("a").querySelector("[data-testid=task-status]")!.textContent).toBe("已中断");
    // Only a running gateway runs a task now.
    const trigger = (id: string) => card(id).querySelector("[data-testid=task-trigger]") as HTMLButtonElement;
    expect([trigger("a").disabled, trigger("b").disabled, trigger("b").title]).toEqual([true, true, "网关未运行，任务无法立即执行"]);
    expect([nextRun("a"), nextRun("b")]).toEqual(["--", "--"]);
    expect(card("b").querySelector("[data-testid=task-next-note]")!.textContent).toBe("网关未运行，不会执行");
    expect(summary()[1]).toBe("0");
    expect(summary()[3]).toBe("--");

    // With the gateway back, a future run is coming and a past one is not.
    useServiceStatusStore.setState({ status: gateway(true) });
    await flush();
    expect(screen.queryByTestId("tasks-gateway-stopped")).toBeNull();
    expect(card("a").querySelector("[data-testid=task-status]")!.textContent).toBe("执行中");
    expect(nextRun("a")).toBe("--");
    expect(nextRun("b")).not.toBe("--");
    expect(summary()[3]).toBe(nextRun("b"));
    expect([trigger("b").disabled, trigger("b").title]).toEqual([false, "立即执行"]);
  });

  it("names the task its delete asks about, sets its command off its label, and says the history holds the newest runs", async () => {
    const runs = Array.from({ length: 24 }, (_, i) => ({
      id: `run-${i}`,
      taskId: "a",
      startTime: new Date(Date.UTC(2026, 0, 2, 3, i)).toISOString(),
      status: "ok",
      durationMs: 1000,
    }));
    backEnd(runs, [taskView({ runCount: 25 })]);
    await openPage();
    expect(screen.getByTestId("task-command").parentElement!.textContent).toBe("指令：[Agent: main] hi");
    fireEvent.click(screen.getByTitle("删除任务"));
    await flush();
    expect(screen.getByTestId("task-delete-description").textContent).toContain("“Backup”");
    fireEvent.click(screen.getByText("取消"));
    fireEvent.click(screen.getByTestId("tab-history"));
    await flush();
    expect(screen.getByTestId("history-count").textContent).toBe("显示最近 24 次运行中的 24 条");
    await i18n.changeLanguage("en-US");
    await flush();
    expect(screen.getByTestId("history-count").textContent).toBe("Showing 24 of the newest 24 runs");
    fireEvent.click(screen.getByTestId("tab-overview"));
    await flush();
    expect(screen.getByTestId("task-command").parentElement!.textContent).toBe("Command: [Agent: main] hi");
  });
});
