import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast, useToastStore } from "./toast-store";
import { useUiStore } from "./ui-store";

const initialToasts = useToastStore.getState();
const initialUi = useUiStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  useToastStore.setState(initialToasts, true);
  useUiStore.setState(initialUi, true);
});
afterEach(() => {
  vi.useRealTimers();
});

const shown = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);

describe("toast queue", () => {
  it("drops a notice whose message and type are already queued; the first keeps its own timer", () => {
    const listener = vi.fn();
    const unsubscribe = useToastStore.subscribe(listener);
    toast.success("保存成功");
    vi.advanceTimersByTime(2000);
    toast.success("保存成功");
    unsubscribe();
    expect(shown()).toEqual(["success:保存成功"]);
    // The duplicate changed nothing and notified nobody.
    expect(listener).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(999);
    expect(shown()).toEqual(["success:保存成功"]);
    vi.advanceTimersByTime(1);
    expect(shown()).toEqual([]);
    // The duplicate's timer fires later and finds nothing.
    vi.advanceTimersByTime(3000);
    expect(shown()).toEqual([]);
  });

  it("keeps notices apart by type and queues them oldest first", () => {
    toast.error("连接失败");
    toast.info("连接失败");
    toast.warning("磁盘将满");
    expect(shown()).toEqual(["error:连接失败", "info:连接失败", "warning:磁盘将满"]);
  });

  it("queues the same notice again once it was removed by its timer or by hand", () => {
    toast.info("已复制", 1000);
    vi.advanceTimersByTime(1000);
    toast.info("已复制", 1000);
    expect(shown()).toEqual(["info:已复制"]);

    useToastStore.getState().removeToast(useToastStore.getState().toasts[0].id);
    toast.info("已复制");
    expect(shown()).toEqual(["info:已复制"]);
  });

  it("keeps a notice with duration 0 or less until it is closed", () => {
    toast.error("stays", 0);
    toast.error("stays too", -5);
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(shown()).toEqual(["error:stays", "error:stays too"]);
    expect(useToastStore.getState().toasts.map((t) => t.duration)).toEqual([0, -5]);
  });

  it("uses 3 s by default and gives each notice a 7-character base-36 id", () => {
    toast.success("a");
    toast.success("b", 500);
    const [a, b] = useToastStore.getState().toasts;
    expect([a.duration, b.duration]).toEqual([3000, 500]);
    for (const t of [a, b]) {
      expect(t.id).toMatch(/^[0-9a-z]{1,7}$/);
    }
    expect(a.id).not.toEqual(b.id);
  });
});

describe("ui store", () => {
  it("toggleDebugMenus flips the flag and a second call returns it to false", () => {
    const { toggleDebugMenus } = useUiStore.getState();
    expect(useUiStore.getState().showDebugMenus).toBe(false);
    toggleDebugMenus();
    expect(useUiStore.getState().showDebugMenus).toBe(true);
    toggleDebugMenus();
    expect(useUiStore.getState().showDebugMenus).toBe(false);
  });

  it("setters store their value unchanged and leave the other fields alone", () => {
    const notice = { update_available: true as const, latest_version: "1.2.0", release_date: "", release_notes: "" };
    useUiStore.getState().setAppUpdateInfo(notice);
    useUiStore.getState().setAppUpdateProgress(42);
    const s = useUiStore.getState();
    expect(s.appUpdateInfo).toBe(notice);
    expect(s.appUpdateProgress).toBe(42);
    expect(s.updateInfo).toBeNull();
    expect(s.showDebugMenus).toBe(false);
  });
});
