import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { useToastStore } from "@/stores/toast-store";
import { taskView } from "./task-fixture";
import { useScheduledTasks } from "./useScheduledTasks";

// Task views as the back end sends them: an array of whole records.
const view = (status: string) => [taskView({ status })];
const running = view("running");
const finished = view("success");

async function triggered() {
  const view = renderHook(() => useScheduledTasks());
  await act(async () => {});
  await act(async () => {
    await view.result.current.triggerTask("a");
  });
  useToastStore.setState({ toasts: [] });
  fakeBridge.calls = [];
  return view;
}

beforeAll(() => loadPageTexts());

describe("following a triggered run", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    fakeBridge.reset();
    useToastStore.setState({ toasts: [] });
    fakeBridge
      .answer("get_scheduled_tasks", running)
      .answer("get_task_stats", {})
      .answer("trigger_scheduled_task", { id: "r", taskId: "a", status: "running" });
  });
  afterEach(() => vi.useRealTimers());

  it("asks again while the run goes on and tells once it has finished", async () => {
    await triggered();
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(fakeBridge.count("get_scheduled_tasks")).toBe(2);
    expect(useToastStore.getState().toasts).toEqual([]);
    fakeBridge.answer("get_scheduled_tasks", finished);
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(["success"]);
  });

  it("takes back the notice that the run is under way once it tells that it has finished", async () => {
    fakeBridge.answer("get_scheduled_tasks", finished);
    const view = renderHook(() => useScheduledTasks());
    await act(async () => {});
    await act(async () => {
      await view.result.current.triggerTask("a");
    });
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(["任务已成功触发，正在执行中..."]);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['任务 "Backup" 执行成功']);
  });

  it.each([
    ["before the first check", 0],
    ["between two checks", 1500],
  ])("goes on when the page is left %s, and tells when the run has finished", async (_when, followed) => {
    const view = await triggered();
    await act(async () => vi.advanceTimersByTimeAsync(followed));
    view.unmount();
    // Still running: asked again every 2 s, with nothing told.
    await act(async () => vi.advanceTimersByTimeAsync(5000));
    const asked = fakeBridge.count("get_scheduled_tasks");
    expect(asked).toBeGreaterThanOrEqual(2);
    expect(useToastStore.getState().toasts).toEqual([]);
    fakeBridge.answer("get_scheduled_tasks", finished);
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([["success", '任务 "Backup" 执行成功']]);
    // Then it ends: no page to reload, nothing more asked.
    const calls = fakeBridge.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(fakeBridge.calls.length).toBe(calls);
  });

  it("tells the end of a check under way when the page is left, and the page opened again shows the finished task", async () => {
    const view = await triggered();
    let answer: (v: unknown) => void = () => {};
    fakeBridge.hold("get_scheduled_tasks", new Promise((resolve) => (answer = resolve)));
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    expect(fakeBridge.count("get_scheduled_tasks")).toBe(1);
    view.unmount();
    // The page is open again while the check waits for its answer.
    fakeBridge.answer("get_scheduled_tasks", running);
    const again = renderHook(() => useScheduledTasks());
    await act(async () => {});
    expect(again.result.current.tasks.map((t) => t.status)).toEqual(["running"]);
    fakeBridge.answer("get_scheduled_tasks", finished);
    answer(finished);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(useToastStore.getState().toasts.map((t) => t.type)).toEqual(["success"]);
    expect(again.result.current.tasks.map((t) => t.status)).toEqual(["success"]);
    again.unmount();
  });
});
