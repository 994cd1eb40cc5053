// The pulse of `animate-pulse` and `animate-pulse-slow` elements (opacity down
// to 50 % halfway and back, over 2 s and 3 s), moved by one page-wide timer in
// a few steps instead of by an endless CSS animation: the window draws without
// compositing, and there an endless animation repaints every frame — one
// pulsing status dot cost a quarter of a core. The stylesheet sets both
// animations to none.
//
// A pulse tells of a change: an element pulses for PULSE_SETTLE_MS after it
// starts pulsing and then rests at full opacity, so a page that sits unchanged
// repaints nothing. With nothing left to move, and while the page is hidden,
// the timer stops; a change of the document starts it again.

export const PULSE_TICK_MS = 500;
export const PULSE_SETTLE_MS = 6_000;

const PULSES = [
  { selector: ".animate-pulse", periodMs: 2_000 },
  { selector: ".animate-pulse-slow", periodMs: 3_000 },
];

/**
 * Opacity at `elapsed` ms into a pulse of `periodMs`: 1, down to 0.5 halfway,
 * back to 1; in steps of an eighth (each step a repaint of the window).
 */
export function pulseOpacity(elapsed: number, periodMs: number): number {
  const phase = (elapsed % periodMs) / periodMs;
  const depth = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  return 1 - Math.round(depth * 4) / 8;
}

/** Starts the timer; answers the function that stops it and restores every element it changed. */
export function startPulse(root: ParentNode = document, now: () => number = () => performance.now()): () => void {
  const touched = new Map<HTMLElement, string>();
  // When each pulsing element began; one past its settle time rests.
  const began = new Map<HTMLElement, number>();
  const start = now();
  let timer: ReturnType<typeof setInterval> | undefined;
  const halt = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const tick = () => {
    const elapsed = now() - start;
    const current = new Set<HTMLElement>();
    let moving = false;
    for (const { selector, periodMs } of PULSES) {
      const opacity = String(pulseOpacity(elapsed, periodMs));
      for (const el of root.querySelectorAll<HTMLElement>(selector)) {
        current.add(el);
        const since = began.get(el) ?? elapsed;
        began.set(el, since);
        if (elapsed - since >= PULSE_SETTLE_MS) {
          continue;
        }
        moving = true;
        if (el.style.opacity !== opacity) {
          el.style.opacity = opacity;
        }
        touched.set(el, opacity);
      }
    }
    // An element that stopped or settled gets its own opacity back.
    for (const el of [...touched.keys()]) {
      if (!current.has(el) || (began.get(el) ?? 0) + PULSE_SETTLE_MS <= elapsed) {
        el.style.opacity = "";
        touched.delete(el);
      }
    }
    for (const el of [...began.keys()]) {
      if (!current.has(el)) began.delete(el);
    }
    if (!moving) halt();
  };
  const shown = () => typeof document === "undefined" || document.visibilityState !== "hidden";
  const wake = () => {
    if (timer === undefined && shown()) {
      timer = setInterval(tick, PULSE_TICK_MS);
    }
  };
  const onVisibility = () => (shown() ? wake() : halt());
  const observer = typeof MutationObserver === "undefined" ? undefined : new MutationObserver(wake);
  observer?.observe(root as Node, { childList: true, subtree: true, attributes: true, attributeFilter: ["class"] });
  document.addEventListener("visibilitychange", onVisibility);
  wake();
  return () => {
    observer?.disconnect();
    document.removeEventListener("visibilitychange", onVisibility);
    halt();
    for (const el of touched.keys()) {
      el.style.opacity = "";
    }
    touched.clear();
  };
}
