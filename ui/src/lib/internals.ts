// The bridge object that the desktop shell injects before the page's scripts.
// Only this folder touches it.

export interface BridgeInternals {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  transformCallback(fn: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  /** A callback id whose ordered channel messages reach `onmessage` in index order. */
  channel(onmessage: (message: unknown) => void): number;
  /** Hands a pushed payload to a callback; one addressed to another document (`page`) is ignored. */
  deliver(id: number, payload: unknown, page?: string): void;
}

declare global {
  interface Window {
    __TARNWICK_INTERNALS__?: BridgeInternals;
  }
}

export function internals(): BridgeInternals | undefined {
  return typeof window !== "undefined" ? window.__TARNWICK_INTERNALS__ : undefined;
}
