// What the last environment check found (Node.js and OpenClaw present, their
// versions): the frame fills it at start-up and hands it to the dashboard,
// which shows the setup wizard while it is not ready. Whatever installs,
// updates or removes OpenClaw asks for it again, so that the dashboard
// follows what is on the disk.
import { create } from "zustand";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { EnvironmentStatus } from "@/lib/commands";

export interface EnvironmentState {
  /** The last answer of `check_environment`; null until the first. */
  status: EnvironmentStatus | null;
  setStatus: (status: EnvironmentStatus) => void;
}

export const useEnvironmentStore = create<EnvironmentState>()((set) => ({
  status: null,
  setStatus: (status) => set({ status }),
}));

let inFlight: Promise<void> | null = null;

/**
 * Checks the environment again and stores the answer; a failure keeps the
 * last one and is only written to the console. A call while one is
 * outstanding shares it.
 */
export function refreshEnvironment(): Promise<void> {
  if (!isDesktopShell()) {
    return Promise.resolve();
  }
  inFlight ??= invoke("check_environment")
    .then((status) => useEnvironmentStore.getState().setStatus(status))
    .catch((error: unknown) => console.error("手动刷新环境状态失败:", error))
    .finally(() => {
      inFlight = null;
    });
  return inFlight;
}
