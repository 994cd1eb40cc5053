// The start-up sequence behind the splash, and the frame's timers.
import { invoke, isDesktopShell } from "@/lib/bridge";
import { useUiStore, type AppUpdateNotice } from "@/stores/ui-store";
import { errorText } from "@/lib/errors";
import { watchServiceStatus } from "@/stores/service-status";
import type { AppUpdateInfo, EnvironmentStatus, ServiceStatus } from "@/lib/commands";

/** The version shown until the framework reports the real one. */
export const PLACEHOLDER_VERSION = "1.0.1";

export const STATUS_POLL_MS = 5_000;
export const MANAGER_UPDATE_FIRST_MS = 1_000;
export const MANAGER_UPDATE_EVERY_MS = 720 * 60 * 1_000;

const UNKNOWN = "未知";

/** Where the sequence stores what it learns: the status store and the frame's own state. */
export interface StartupSinks {
  setServiceStatus: (status: ServiceStatus) => void;
  setEnvironmentStatus: (status: EnvironmentStatus) => void;
  setVersion: (version: string) => void;
  setReady: () => void;
}

function noticeFromAppCheck(answer: AppUpdateInfo): AppUpdateNotice {
  return {
    update_available: true,
    latest_version: answer.latest_version || UNKNOWN,
    release_date: answer.release_date || "",
    release_notes: answer.description || "",
  };
}

/** Asks the back end for a manager update and stores a notice when there is one. */
async function checkManagerUpdate(): Promise<void> {
  try {
    const answer = await invoke("check_app_update");
    if (answer?.update_available === true) {
      useUiStore.getState().setAppUpdateInfo(noticeFromAppCheck(answer));
    }
  } catch (error) {
    console.warn("[App更新] 后台检查失败:", error);
  }
}

/** Starts the manager update check and the status poll; answers the function that stops them. */
function startTimers(): () => void {
  const first = setTimeout(() => void checkManagerUpdate(), MANAGER_UPDATE_FIRST_MS);
  const every = setInterval(() => void checkManagerUpdate(), MANAGER_UPDATE_EVERY_MS);
  const stopPoll = watchServiceStatus(STATUS_POLL_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
    stopPoll();
  };
}

async function checkWithUpdater(): Promise<void> {
  console.log("检查应用更新...");
  try {
    const update = await invoke("plugin:updater|check");
    if (update) {
      console.log("发现应用更新:", update.version);
      useUiStore.getState().setAppUpdateInfo({
        update_available: true,
        latest_version: update.version,
        release_date: update.date || "",
        release_notes: update.body || "",
      });
    } else {
      console.log("没有发现应用更新");
    }
  } catch (error) {
    const text = errorText(error);
    if (text.includes("endpoints")) {
      console.debug("未配置更新地址，跳过应用更新检查");
    } else if (text.includes("Could not fetch")) {
      console.debug("更新源暂时不可用，跳过应用更新检查");
    } else {
      console.warn("检查软件更新失败:", text);
    }
  }
}

async function checkCoreUpdate(): Promise<void> {
  try {
    const answer = await invoke("check_openclaw_update");
    if (answer?.update_available === true) {
      const ui = useUiStore.getState();
      ui.setUpdateInfo({
        update_available: true,
        current_version: answer.current_version || UNKNOWN,
        latest_version: answer.latest_version || UNKNOWN,
        type: "core",
      });
      ui.setShowUpdateBanner(true);
    }
  } catch (error) {
    console.warn("[App更新] 核心自更新检查失败:", error);
  }
}

async function runSteps(sinks: StartupSinks, hadAppNotice: boolean): Promise<void> {
  try {
    sinks.setServiceStatus(await invoke("get_service_status"));
  } catch (error) {
    console.error("初始化失败:", error);
    sinks.setReady();
    return;
  }

  // The update checks ask servers that may be slow or out of reach (npm waits
  // a minute for a registry it cannot reach): they run one after another on
  // their own, and the frame does not wait for them.
  void (async () => {
    await checkWithUpdater();
    await checkCoreUpdate();
    if (!hadAppNotice) {
      await checkManagerUpdate();
    }
  })();

  try {
    sinks.setVersion(await invoke("plugin:app|version"));
  } catch {
    console.debug("获取版本号失败");
  }

  try {
    sinks.setEnvironmentStatus(await invoke("check_environment"));
  } catch (error) {
    console.warn("检查系统环境失败:", error);
  }

  sinks.setReady();
}

/**
 * Runs the start-up sequence once and answers the function that stops its
 * timers. The frame runs it again, with fresh timers, whenever the version
 * it stored changes; outstanding calls of an earlier run still store their
 * answers when they arrive.
 */
export function runStartupSequence(sinks: StartupSinks): () => void {
  if (!isDesktopShell()) {
    sinks.setReady();
    return () => {};
  }
  const hadAppNotice = useUiStore.getState().appUpdateInfo !== null;
  const stopTimers = startTimers();
  void runSteps(sinks, hadAppNotice);
  return stopTimers;
}
