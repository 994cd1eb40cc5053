// What the dashboard's and the wizard's tests share: the pages' texts, fake
// timers, a fresh fake bridge and toast queue, Chinese texts and a quiet
// console for every test.
import { act, cleanup } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import type { ServiceStatus } from "@/lib/commands";
import { useServiceStatusStore } from "@/stores/service-status";
import { useToastStore } from "@/stores/toast-store";

const initialToasts = useToastStore.getState();
const initialStatus = useServiceStatusStore.getState();

/** Lets the fake clock run `ms` and every answer and render that follows settle. */
export async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** The queued toasts as "type:message", oldest first. */
export const toastTexts = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);

/** The gateway's status as the back end reports it: stopped, unless `over` says otherwise. */
export const gatewayStatus = (over: Partial<ServiceStatus> = {}): ServiceStatus => ({
  running: false,
  pid: null,
  port: 18789,
  uptime_seconds: null,
  memory_mb: null,
  cpu_percent: null,
  latency_ms: null,
  active_sessions: 0,
  ...over,
});

export function resetToasts() {
  useToastStore.setState(initialToasts, true);
}

// The pages' texts are a chunk of their own, which the frame brings in first.
beforeAll(async () => {
  await loadPageTexts();
});

beforeEach(() => {
  vi.useFakeTimers();
  fakeBridge.reset();
  resetToasts();
  useServiceStatusStore.setState(initialStatus, true);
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
