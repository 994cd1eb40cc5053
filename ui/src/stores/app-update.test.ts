import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/lib/fake-bridge";
import { useUiStore } from "./ui-store";
import { progressPercent, startAppUpdate, updateErrorKey } from "./app-update";

vi.mock("@/lib/bridge", async () => {
  const fake = await import("@/lib/fake-bridge");
  class Channel<T> {
    constructor(public onmessage: (m: T) => void) {}
  }
  return { ...fake.bridgeModule, Channel };
});

const t = (key: string, options?: { defaultValue: string }) => options?.defaultValue ?? key;
type Send = (m: unknown) => void;

function deferred() {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Starts a run whose download stays outstanding; answers its channel's sender. */
async function started(setError: (text: string | null) => void) {
  const download = deferred();
  fakeBridge.answer("plugin:updater|check", { rid: 7, version: "1.0.3", body: "notes" });
  fakeBridge.hold("plugin:updater|download_and_install", download.promise);
  fakeBridge.answer("plugin:resources|close", null);
  const run = startAppUpdate(t, setError);
  await vi.waitFor(() => expect(fakeBridge.count("plugin:updater|download_and_install")).toBe(1));
  const call = fakeBridge.calls.find((c) => c.name === "plugin:updater|download_and_install")!;
  const channel = call.args!.onEvent as { onmessage: Send };
  return { run, send: (m: unknown) => channel.onmessage(m), download };
}

describe("the manager update", () => {
  beforeEach(() => {
    fakeBridge.reset();
    useUiStore.setState({ appUpdateProgress: 0, isDownloadingAppUpdate: false, appUpdateReadyToInstall: false });
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("counts 20 points per MiB, never above 95", () => {
    expect([0, 524_288, 1_048_576, 4 * 1_048_576, 100 * 1_048_576].map(progressPercent)).toEqual([0, 10, 20, 80, 95]);
  });

  it("maps the updater's failures to the card's messages by the first rule that matches", () => {
    const cases: [string, string | null][] = [
      ["Download request failed with status: 500", "settings.updater.error_server_unavailable"],
      ["error decoding response body: network reset", "settings.updater.error_server_unavailable"],
      ["error decoding response body: the download ended after 5 of 9 bytes", "settings.updater.error_network"],
      ["the signature is not valid base64: Invalid symbol at offset 0", "settings.updater.error_signature"],
      ["signature verification failed: the package does not match its signature", null],
    ];
    for (const [text, key] of cases) {
      expect(updateErrorKey(text), text).toBe(key);
    }
  });

  it("shows 1 at the start, rises at most every half second, and 100 only when finished", async () => {
    let clock = 1_000_000;
    vi.spyOn(Date, "now").mockImplementation(() => clock);
    const setError = vi.fn();
    const { send, download } = await started(setError);
    const progress = () => useUiStore.getState().appUpdateProgress;
    send({ event: "Started", data: { contentLength: 10 * 1_048_576 } });
    expect(progress()).toBe(1);
    clock += 600;
    send({ event: "Progress", data: { chunkLength: 1_024 } });
    expect(progress()).toBe(1); // a first report of less than a point keeps the start's 1
    send({ event: "Progress", data: { chunkLength: 1_048_576 - 1_024 } });
    expect(progress()).toBe(1); // within half a second of the last report
    clock += 600;
    send({ event: "Progress", data: { chunkLength: 1_048_576 } });
    expect(progress()).toBe(40);
    clock += 600;
    send({ event: "Progress", data: { chunkLength: 8 * 1_048_576 } });
    expect(progress()).toBe(95);
    send({ event: "Finished" });
    expect(progress()).toBe(100);
    expect(useUiStore.getState().appUpdateReadyToInstall).toBe(true);
    expect(useUiStore.getState().isDownloadingAppUpdate).toBe(false);
    download.resolve(null);
    await Promise.resolve();
    expect(setError).toHaveBeenLastCalledWith(null);
  });

  it("says so when the updater offers nothing", async () => {
    fakeBridge.answer("plugin:updater|check", null);
    const setError = vi.fn();
    startAppUpdate(t, setError);
    await vi.waitFor(() => expect(setError).toHaveBeenLastCalledWith("没有可用的更新"));
    expect(useUiStore.getState().isDownloadingAppUpdate).toBe(false);
    expect(fakeBridge.count("plugin:updater|download_and_install")).toBe(0);
  });

  it("shows a failed download's message and leaves the offered state", async () => {
    const setError = vi.fn();
    const { download } = await started(setError);
    download.reject("Download request failed with status: 500");
    await vi.waitFor(() => expect(setError).toHaveBeenLastCalledWith("settings.updater.error_server_unavailable"));
    expect(useUiStore.getState().isDownloadingAppUpdate).toBe(false);
    expect(useUiStore.getState().appUpdateReadyToInstall).toBe(false);
  });

  it("drops a stopped download in the updater and ignores what it still sends", async () => {
    const setError = vi.fn();
    const { run, send, download } = await started(setError);
    send({ event: "Started", data: { contentLength: 10 } });
    run.stop();
    expect(fakeBridge.calls.find((c) => c.name === "plugin:resources|close")?.args).toEqual({ rid: 7 });
    send({ event: "Finished" });
    expect(useUiStore.getState().appUpdateReadyToInstall).toBe(false);
    download.reject("the download was cancelled");
    await Promise.resolve();
    expect(setError).not.toHaveBeenCalledWith(expect.stringContaining("cancelled"));
  });
});
