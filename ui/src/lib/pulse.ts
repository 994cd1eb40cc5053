// The pulse of `animate-pulse` and `animate-pulse-slow` elements (opacity down
// to 50 % halfway and back, over 2 s and 3 s), moved by one page-wide timer in
// a few steps instead of by an endless CSS animation: the window draws without
// compositing, and there an endless animation repaints every frame — one
// pulsing status dot cost a quarter of a core. The stylesheet sets both
// animations to none.

export const PULSE_TICK_MS = 500;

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
  const start = now();
  const tick = () => {
    const elapsed = now() - start;
    const current = new Set<HTMLElement>();
    for (const { selector, periodMs } of PULSES) {
      const opacity = String(pulseOpacity(elapsed, periodMs));
      for (const el of root.querySelectorAll<HTMLElement>(selector)) {
        current.add(el);
        if (el.style.opacity !== opacity) {
          el.style.opacity = opacity;
        }
        touched.set(el, opacity);
      }
    }
    // An element that stopped pulsing gets its own opacity back.
    for (const el of [...touched.keys()]) {
      if (!current.has(el)) {
        el.style.opacity = "";
        touched.delete(el);
      }
    }
  };
  const timer = setInterval(tick, PULSE_TICK_MS);
  return () => {
    clearInterval(timer);
    for (const el of touched.keys()) {
      el.style.opacity = "";
    }
    touched.clear();
  };
}
