import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { everyWhileShown } from "./shown-poll";

function setShown(shown: boolean) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (shown ? "visible" : "hidden") });
  document.dispatchEvent(new Event("visibilitychange"));
}

describe("everyWhileShown", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    setShown(true);
    vi.useRealTimers();
  });

  it("keeps its interval while shown, rests while hidden and catches up at once when shown again", () => {
    const tick = vi.fn();
    const stop = everyWhileShown(tick, 3_000);
    vi.advanceTimersByTime(9_000);
    expect(tick).toHaveBeenCalledTimes(3);

    setShown(false);
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(3);

    setShown(true);
    expect(tick).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(3_000);
    expect(tick).toHaveBeenCalledTimes(5);

    stop();
    vi.advanceTimersByTime(30_000);
    setShown(false);
    setShown(true);
    expect(tick).toHaveBeenCalledTimes(5);
  });

  it("does not start while the page is hidden, and a repeated shown event starts one timer", () => {
    setShown(false);
    const tick = vi.fn();
    const stop = everyWhileShown(tick, 1_000);
    vi.advanceTimersByTime(5_000);
    expect(tick).not.toHaveBeenCalled();
    setShown(true);
    setShown(true);
    vi.advanceTimersByTime(1_000);
    expect(tick).toHaveBeenCalledTimes(2);
    stop();
  });
});
