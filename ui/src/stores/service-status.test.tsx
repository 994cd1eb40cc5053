import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/lib/fake-bridge";
import type { ServiceStatus } from "@/lib/commands";
import { duringGatewayChange, refreshServiceStatus, useServiceStatus, useServiceStatusStore, watchServiceStatus } from "./service-status";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const initial = useServiceStatusStore.getState();
const STOPPED: ServiceStatus = { running: false, pid: null, port: 18789, uptime_seconds: null, memory_mb: null, cpu_percent: null, latency_ms: null, active_sessions: 0 };
const polls = () => fakeBridge.count("get_service_status");

function setShown(shown: boolean) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (shown ? "visible" : "hidden") });
  document.dispatchEvent(new Event("visibilitychange"));
}

function Reader({ label, every }: { label: string; every: number }) {
  const status = useServiceStatus(every);
  return <div data-testid={label}>{status === null ? "unknown" : String(status.running)}</div>;
}

function LoggedReader() {
  useServiceStatus(3_000, { logged: true });
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  fakeBridge.reset();
  fakeBridge.answer("get_service_status", STOPPED);
  useServiceStatusStore.setState(initial, true);
  vi.spyOn(console, "debug").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setShown(true);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("service status store", () => {
  it("polls once at the shortest interval its readers ask for, the longer one after the short one leaves, never with none", async () => {
    const stopFrame = watchServiceStatus(5_000);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(polls()).toBe(1);

    const stopPage = watchServiceStatus(3_000);
    await vi.advanceTimersByTimeAsync(9_000);
    expect(polls()).toBe(1 + 3);

    stopPage();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(polls()).toBe(4 + 2);

    stopFrame();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(polls()).toBe(6);
  });

  it("rests while the window is hidden and asks at once when it is shown again", async () => {
    const stop = watchServiceStatus(3_000);
    setShown(false);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls()).toBe(0);
    setShown(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(polls()).toBe(1);
    stop();
  });

  it("shares an outstanding call, keeps the stored object for an unchanged answer and the last status after a failure", async () => {
    let answer!: (s: ServiceStatus) => void;
    fakeBridge.hold("get_service_status", new Promise((resolve) => (answer = resolve)));
    const [a, b] = [refreshServiceStatus(), refreshServiceStatus()];
    expect(polls()).toBe(1);
    answer(STOPPED);
    expect(await a).toEqual(STOPPED);
    expect(await b).toEqual(STOPPED);
    const stored = useServiceStatusStore.getState().status;
    expect(stored).toEqual(STOPPED);

    fakeBridge.answer("get_service_status", { ...STOPPED });
    await refreshServiceStatus();
    expect(useServiceStatusStore.getState().status).toBe(stored);

    fakeBridge.fail("get_service_status", "gone");
    expect(await refreshServiceStatus()).toBeNull();
    expect(useServiceStatusStore.getState()).toMatchObject({ status: stored, settled: true });
  });

  it("asks through the logged road while a reader that wants it is mounted, the plain call otherwise", async () => {
    const frame = watchServiceStatus(5_000);
    await vi.advanceTimersByTimeAsync(5_000);
    expect([polls(), fakeBridge.logged]).toEqual([1, []]);
    const page = render(<LoggedReader />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000);
    });
    // The page's first ask at once, then its poll.
    expect(fakeBridge.logged).toEqual(["get_service_status", "get_service_status"]);
    page.unmount();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fakeBridge.logged).toHaveLength(2);
    expect(polls()).toBe(4);
    frame();
  });

  it("outside the desktop shell calls nothing and reports the wait over", async () => {
    fakeBridge.desktop = false;
    expect(await refreshServiceStatus()).toBeNull();
    render(<Reader label="page" every={3_000} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    expect(fakeBridge.calls).toEqual([]);
    expect(useServiceStatusStore.getState().settled).toBe(true);
    expect(screen.getByTestId("page").textContent).toBe("unknown");
  });

  it("gives readers mounted together one call and the same answer, and stops polling when they go", async () => {
    render(
      <>
        <Reader label="frame" every={5_000} />
        <Reader label="page" every={3_000} />
      </>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(polls()).toBe(1);
    expect(screen.getByTestId("frame").textContent).toBe("false");

    fakeBridge.answer("get_service_status", { ...STOPPED, running: true });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3_000);
    });
    expect(polls()).toBe(2);
    expect([screen.getByTestId("frame").textContent, screen.getByTestId("page").textContent]).toEqual(["true", "true"]);

    cleanup();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls()).toBe(2);
  });
});

describe("a start or restart under way", () => {
  const RUNNING: ServiceStatus = { ...STOPPED, running: true, pid: 42 };
  const change = () => useServiceStatusStore.getState().change;

  it("is told from the call until a poll after its answer finds the gateway running; a failure ends it", async () => {
    let answer!: (text: string) => void;
    const started = duringGatewayChange("restarting", () => new Promise<string>((resolve) => (answer = resolve)));
    expect(change()).toBe("restarting");
    // The old gateway, still running before the call has answered, does not end it.
    useServiceStatusStore.getState().setStatus(RUNNING);
    expect(change()).toBe("restarting");
    await act(async () => {
      answer("服务仍在启动中…");
      await started;
    });
    expect(change()).toBe("restarting");
    useServiceStatusStore.getState().setStatus(RUNNING);
    expect(change()).toBeNull();

    await expect(duringGatewayChange("starting", () => Promise.reject(new Error("no")))).rejects.toThrow("no");
    expect(change()).toBeNull();
  });
});
