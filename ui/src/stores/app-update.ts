// The manager's own update through the framework's updater: the check, the
// download with its progress channel, and the error texts. The update card
// and the settings page's update block both run it; its state is UiStore's.
import type { TFunction } from "i18next";
import { Channel, invoke } from "@/lib/bridge";
import type { DownloadEvent } from "@/lib/commands";
import { errorText } from "@/lib/errors";
import { useUiStore } from "./ui-store";

export const PROGRESS_REPORT_MS = 500;
export const DOWNLOAD_TIMEOUT_MS = 180_000;
const MIB = 1_048_576;

/** 20 points per MiB received, never above 95: only "Finished" shows 100. */
export function progressPercent(bytes: number): number {
  return Math.min(Math.round((bytes / MIB) * 20), 95);
}

/** The text key for a failed download, or null for the general "error: text" form. */
export function updateErrorKey(text: string): string | null {
  if (text.includes("618") || text.includes("status") || text.includes("network")) {
    return "settings.updater.error_server_unavailable";
  }
  if (text.includes("error decoding response body") || text.includes("decoding response")) {
    return "settings.updater.error_network";
  }
  if (text.includes("Invalid symbol") || text.includes("base64")) {
    return "settings.updater.error_signature";
  }
  return null;
}

/** The lookup the texts come from (the interface's own `t`). */
export type Translate = TFunction | ((key: string, options?: { defaultValue: string }) => string);

export interface AppUpdateRun {
  /** Stops the download: the updater drops it and nothing is installed. */
  stop(): void;
}

/**
 * Checks with the updater and downloads and installs what it offers.
 * `setError` receives the card's error text; after `stop`, nothing of this
 * run changes the state any more.
 */
export function startAppUpdate(t: Translate, setError: (text: string | null) => void): AppUpdateRun {
  let live = true;
  let rid: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const ui = () => useUiStore.getState();
  const stopTimer = () => {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  };

  const run = async () => {
    setError(null);
    ui().setIsDownloadingAppUpdate(true);
    ui().setAppUpdateProgress(0);
    console.log("开始检查更新...");
    let update;
    try {
      update = await invoke("plugin:updater|check");
    } catch (error) {
      if (!live) return;
      console.error("App update failed:", error);
      setError(t("common.update_failed", { error: errorText(error), defaultValue: "更新失败: {{error}}" }));
      ui().setIsDownloadingAppUpdate(false);
      return;
    }
    if (!live) return;
    if (!update) {
      setError(t("settings.updater.no_update", { defaultValue: "没有可用的更新" }));
      ui().setIsDownloadingAppUpdate(false);
      return;
    }
    rid = update.rid;
    console.log("更新信息:", update.version, update.body);
    let bytes = 0;
    let lastReport = Date.now();
    timer = setTimeout(() => {
      if (live && ui().isDownloadingAppUpdate) {
        setError("下载超时，请检查网络连接或稍后重试");
        ui().setIsDownloadingAppUpdate(false);
      }
    }, DOWNLOAD_TIMEOUT_MS);
    const onEvent = new Channel<DownloadEvent>((message) => {
      if (!live) return;
      console.log("下载事件:", message.event);
      if (message.event === "Started") {
        bytes = 0;
        ui().setAppUpdateProgress(1);
      } else if (message.event === "Progress") {
        bytes += message.data?.chunkLength ?? 0;
        if (Date.now() - lastReport > PROGRESS_REPORT_MS) {
          // Never below the 1 that "Started" showed: the bar does not go back.
          ui().setAppUpdateProgress(Math.max(1, progressPercent(bytes)));
          lastReport = Date.now();
        }
      } else if (message.event === "Finished") {
        stopTimer();
        ui().setAppUpdateProgress(100);
        ui().setAppUpdateReadyToInstall(true);
        ui().setIsDownloadingAppUpdate(false);
        console.log("下载完成");
      }
    });
    try {
      await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent });
    } catch (error) {
      stopTimer();
      if (!live) return;
      console.error("下载失败:", error);
      const text = errorText(error);
      const key = updateErrorKey(text);
      setError(key ? t(key) : `${t("common.error", { defaultValue: "错误" })}: ${text}`);
      ui().setIsDownloadingAppUpdate(false);
      // A package that failed its checks after the download is not ready.
      ui().setAppUpdateReadyToInstall(false);
    } finally {
      stopTimer();
    }
  };
  void run();

  return {
    stop() {
      live = false;
      stopTimer();
      if (rid !== null) {
        void invoke("plugin:resources|close", { rid }).catch(() => {});
      }
    },
  };
}

/** Starts the installed new version. */
export function restartApp(): Promise<null> {
  return invoke("plugin:process|restart");
}

/** Where the manager's releases can be downloaded by hand. */
export const RELEASE_PAGE = "https://releases.tarnwick.app/tarnwick/releases/latest";

/** Opens the release page outside the window; a refusal changes nothing. */
export function openReleasePage(): Promise<void> {
  return invoke("plugin:shell|open", { path: RELEASE_PAGE }).then(
    () => undefined,
    () => undefined,
  );
}
