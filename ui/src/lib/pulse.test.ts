import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PULSE_SETTLE_MS, PULSE_TICK_MS, pulseOpacity, startPulse } from "./pulse";

describe("pulse", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("fades to half halfway through its period and back, in steps", () => {
    expect([0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000].map((t) => pulseOpacity(t, 2000))).toEqual([
      1, 0.875, 0.75, 0.625, 0.5, 0.625, 0.75, 0.875, 1,
    ]);
    expect(pulseOpacity(1500, 3000)).toBe(0.5);
  });

  it("moves only pulsing elements and gives an element its opacity back when it stops", () => {
    let clock = 0;
    const root = document.createElement("div");
    root.innerHTML = '<span class="animate-pulse"></span><span class="animate-pulse-slow"></span><span></span>';
    const [fast, slow, still] = Array.from(root.children) as HTMLElement[];
    const stop = startPulse(root, () => clock);
    clock = 1000;
    vi.advanceTimersByTime(PULSE_TICK_MS);
    expect([fast.style.opacity, slow.style.opacity, still.style.opacity]).toEqual(["0.5", "0.625", ""]);
    // Between two ticks nothing moves.
    clock = 1100;
    vi.advanceTimersByTime(PULSE_TICK_MS - 1);
    expect(fast.style.opacity).toBe("0.5");
    fast.className = "";
    vi.advanceTimersByTime(PULSE_TICK_MS);
    expect(fast.style.opacity).toBe("");
    stop();
    expect(slow.style.opacity).toBe("");
  });

  it("settles after a while, stops its timer, and pulses again for a new change or after the page was hidden", async () => {
    let clock = 0;
    const root = document.createElement("div");
    root.innerHTML = '<span class="animate-pulse"></span>';
    const dot = root.firstElementChild as HTMLElement;
    const stop = startPulse(root, () => clock);
    const step = () => {
      clock += PULSE_TICK_MS;
      vi.advanceTimersByTime(PULSE_TICK_MS);
    };
    step();
    expect(dot.style.opacity).not.toBe("");
    while (clock < PULSE_SETTLE_MS + PULSE_TICK_MS) step();
    expect(dot.style.opacity).toBe("");
    expect(vi.getTimerCount()).toBe(0);

    // A new pulsing element is a change: the timer runs again for it alone.
    const next = document.createElement("span");
    next.className = "animate-pulse";
    root.append(next);
    await Promise.resolve();
    expect(vi.getTimerCount()).toBe(1);
    step();
    step();
    expect(dot.style.opacity).toBe("");
    expect(next.style.opacity).not.toBe("");

    // Hidden: nothing runs.
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(vi.getTimerCount()).toBe(0);
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
    document.dispatchEvent(new Event("visibilitychange"));
    expect(vi.getTimerCount()).toBe(1);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
