// Timers that run only while the window is shown. A minimised or hidden window
// reports the page hidden (`document.visibilityState`); its polls then rest,
// and the first tick after it shows again runs at once.

/** Calls `tick` every `ms` while the page is shown; answers the function that stops it. */
export function everyWhileShown(tick: () => void, ms: number): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const start = () => {
    if (timer === undefined) timer = setInterval(tick, ms);
  };
  const pause = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const onVisibility = () => {
    if (document.visibilityState === "hidden") {
      pause();
    } else if (timer === undefined) {
      tick();
      start();
    }
  };
  if (document.visibilityState !== "hidden") start();
  document.addEventListener("visibilitychange", onVisibility);
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    pause();
  };
}
