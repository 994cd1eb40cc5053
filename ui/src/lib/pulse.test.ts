import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PULSE_TICK_MS, pulseOpacity, startPulse } from "./pulse";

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
});
