// The gateway's status, polled in one place for every reader (the frame's
// sidebar, the dashboard, the chat and channel pages). Each reader asks for an
// interval while it is mounted; the store polls at the shortest one asked for,
// only while the window is shown, and stops when no reader is left. While a
// reader that asked for the logged road is mounted (the dashboard, the chat
// page), the polls go through `ApiClient` and so into the "API" log, as the
// dashboard's start, stop and restart of the gateway always do.
import { useEffect } from "react";
import { create } from "zustand";
import { api, invoke, isDesktopShell } from "@/lib/bridge";
import type { ServiceStatus } from "@/lib/commands";
import { everyWhileShown } from "@/lib/shown-poll";

/** A start or restart of the gateway that the page asked for and that has not yet shown it running. */
export type GatewayChange = "starting" | "restarting";

export interface ServiceStatusState {
  /** The last status the back end gave; null until the first answer. */
  status: ServiceStatus | null;
  /** A poll has ended, answered or failed (or there is no back end to ask). */
  settled: boolean;
  /**
   * The change under way: set when the page asks for it, kept after the
   * back end has answered until a poll finds the gateway running (a start
   * the back end answers as still going on takes longer than its call).
   */
  change: GatewayChange | null;
  /** The change's call has answered; only then does a running gateway end it. */
  changeAnswered: boolean;
  setStatus: (status: ServiceStatus) => void;
}

export const useServiceStatusStore = create<ServiceStatusState>()((set) => ({
  status: null,
  settled: false,
  change: null,
  changeAnswered: false,
  // An unchanged answer keeps the stored object, so that no reader renders again.
  setStatus: (status) =>
    set((state) => ({
      status: JSON.stringify(state.status) === JSON.stringify(status) ? state.status : status,
      settled: true,
      ...(state.changeAnswered && status.running ? { change: null, changeAnswered: false } : {}),
    })),
}));

// How long a change the back end answered may go on before the page stops
// saying so (the gateway that never came up is then simply not running).
const CHANGE_LIMIT_MS = 180_000;
let changeLimit: ReturnType<typeof setTimeout> | undefined;

/**
 * Runs a start or restart of the gateway, telling every reader that it is
 * under way until a poll finds the gateway running; a failed call ends it at once.
 */
export async function duringGatewayChange<T>(change: GatewayChange, run: () => Promise<T>): Promise<T> {
  clearTimeout(changeLimit);
  useServiceStatusStore.setState({ change, changeAnswered: false });
  try {
    const answer = await run();
    useServiceStatusStore.setState({ changeAnswered: true });
    changeLimit = setTimeout(() => useServiceStatusStore.setState({ change: null, changeAnswered: false }), CHANGE_LIMIT_MS);
    void refreshServiceStatus();
    return answer;
  } catch (error) {
    useServiceStatusStore.setState({ change: null, changeAnswered: false });
    throw error;
  }
}

let inFlight: Promise<ServiceStatus | null> | null = null;

export interface StatusReader {
  /** Ask through `ApiClient`, logged, instead of the plain call. */
  logged?: boolean;
}

const wanted = new Map<symbol, { ms: number; logged: boolean }>();
const anyLogged = () => [...wanted.values()].some((w) => w.logged);

/**
 * Asks for the status now and stores it; answers it, or null when the call
 * failed (the last good status stays). A call while one is outstanding shares it.
 */
export function refreshServiceStatus(reader: StatusReader = {}): Promise<ServiceStatus | null> {
  if (!isDesktopShell()) {
    useServiceStatusStore.setState({ settled: true });
    return Promise.resolve(null);
  }
  const logged = reader.logged === true || anyLogged();
  inFlight ??= (logged ? api.getServiceStatus() : invoke("get_service_status"))
    .then((status) => {
      useServiceStatusStore.getState().setStatus(status);
      return status;
    })
    .catch(() => {
      console.debug("服务状态轮询失败");
      useServiceStatusStore.setState({ settled: true });
      return null;
    })
    .finally(() => {
      inFlight = null;
    });
  return inFlight;
}

let timer: { ms: number; stop: () => void } | undefined;

function retime(): void {
  const ms = wanted.size === 0 ? undefined : Math.min(...[...wanted.values()].map((w) => w.ms));
  if (ms === timer?.ms) return;
  timer?.stop();
  timer = ms === undefined ? undefined : { ms, stop: everyWhileShown(() => void refreshServiceStatus(), ms) };
}

/**
 * Keeps the status polled at least every `ms` while the window is shown;
 * answers the function that withdraws the wish. The first poll comes after
 * the interval: a reader that needs the status at once calls `refreshServiceStatus`.
 */
export function watchServiceStatus(ms: number, reader: StatusReader = {}): () => void {
  const key = Symbol("status reader");
  wanted.set(key, { ms, logged: reader.logged === true });
  retime();
  return () => {
    wanted.delete(key);
    retime();
  };
}

/** The status for a component: asked for at once when it mounts, then polled at least every `ms`. */
export function useServiceStatus(ms: number, reader: StatusReader = {}): ServiceStatus | null {
  const logged = reader.logged === true;
  useEffect(() => {
    if (!isDesktopShell()) return;
    void refreshServiceStatus({ logged });
    return watchServiceStatus(ms, { logged });
  }, [ms, logged]);
  return useServiceStatusStore((state) => state.status);
}

/** The gateway's start, stop and restart, through `ApiClient` (logged); each answers the back end's text. */
export const gatewayActions = {
  start: () => duringGatewayChange("starting", () => api.startService()),
  stop: () => {
    clearTimeout(changeLimit);
    useServiceStatusStore.setState({ change: null, changeAnswered: false });
    return api.stopService();
  },
  restart: () => duringGatewayChange("restarting", () => api.restartService()),
};
