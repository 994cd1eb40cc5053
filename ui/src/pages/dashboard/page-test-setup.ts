// What the dashboard's and the wizard's tests share: fake timers, a fresh fake
// bridge and toast queue, Chinese texts and a quiet console for every test.
import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import i18n from "@/i18n";
import { fakeBridge } from "@/frame/fake-bridge";
import { useToastStore } from "@/stores/toast-store";

const initialToasts = useToastStore.getState();

/** Lets the fake clock run `ms` and every answer and render that follows settle. */
export async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** The queued toasts as "type:message", oldest first. */
export const toastTexts = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);

export function resetToasts() {
  useToastStore.setState(initialToasts, true);
}

beforeEach(() => {
  vi.useFakeTimers();
  fakeBridge.reset();
  resetToasts();
  void i18n.changeLanguage("zh-CN");
  for (const level of ["log", "debug", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  void i18n.changeLanguage("zh-CN");
});
