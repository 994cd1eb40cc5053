// The first-run wizard's work: the machine's scan and the install in a fixed
// order (Node.js, then OpenClaw, then OpenClaw's first configuration), with
// the progress shown meanwhile and the notice it ends with.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "@/lib/errors";
import type { EnvironmentStatus, InstallResult } from "@/lib/commands";
import { NODEJS_DOWNLOAD_URL } from "@/lib/addresses";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { namedToolFailure, plainLog } from "@/lib/tool-output";
import { toast } from "@/stores/toast-store";
import type { TextKey } from "@/i18n";

export const MIN_SCAN_MS = 800;
export const COMPLETE_DELAY_MS = 2_000;

/** What the wizard shows when a scan fails before any scan has answered. */
export const FALLBACK_ENVIRONMENT: EnvironmentStatus = {
  node_installed: false,
  node_version: null,
  node_version_ok: false,
  openclaw_installed: false,
  openclaw_version: null,
  config_dir_exists: false,
  ready: false,
  os: "unknown",
};

/** A notice and how it is drawn: failures in the red box, good news in green, the rest in amber. */
export interface Notice {
  text: string;
  tone: "error" | "success" | "info";
  /** What the installer printed, shown folded below the text. */
  log?: string;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The caption for a progress value. */
export function progressCaptionKey(progress: number): TextKey {
  if (progress < 15) return "dashboard.install.checking_deps";
  if (progress < 85) return "dashboard.install.downloading";
  if (progress < 98) return "dashboard.install.initializing";
  return "dashboard.install.verifying";
}

class StepFailed extends Error {}

// The notice once the install terminal opened, in the words of how the install
// went: Chinese holds no table text for it, English one for both.
const NODE_TERMINAL_OPENED =
  "✅ 已为您弹出 Node.js 安装向导窗口。请在弹出的 PowerShell/终端窗口中完成安装，安装完成后重启 Tarnwick 再点击{{button}}。";
const NODE_TERMINAL_OPENED_AFTER_ERROR = "✅ 已为您弹出 Node.js 安装向导窗口。请完成安装后重启 Tarnwick 再点击{{button}}。";

/** The text a failed installer answer is reported with. */
function failureText(result: InstallResult): string {
  return result.error ? result.error : result.message;
}

export function useSetupInstall(onComplete: () => void) {
  const { t } = useTranslation();
  const [env, setEnv] = useState<EnvironmentStatus | null>(null);
  const [scanning, setScanning] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState(0);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [finished, setFinished] = useState(false);

  // Timers that must not outlive the wizard.
  const completeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scanningRef = useRef(false);
  const onCompleteRef = useRef(onComplete);
  onCompleteRef.current = onComplete;

  useEffect(
    () => () => {
      clearTimeout(completeTimer.current);
    },
    [],
  );

  const scan = useCallback(async () => {
    scanningRef.current = true;
    setScanning(true);
    const started = Date.now();
    try {
      const answer = await invoke("check_environment");
      const elapsed = Date.now() - started;
      if (elapsed < MIN_SCAN_MS) {
        await sleep(MIN_SCAN_MS - elapsed);
      }
      setEnv(answer);
      if (answer.openclaw_installed && answer.ready) {
        toast.success(t("dashboard.install.scan_success"));
        onCompleteRef.current();
      } else {
        toast.info(t("dashboard.install.scan_complete"));
      }
    } catch (error) {
      console.error("环境检查失败", error);
      toast.error(t("dashboard.install.scan_failed"));
      setEnv((previous) => previous ?? FALLBACK_ENVIRONMENT);
    } finally {
      scanningRef.current = false;
      setScanning(false);
    }
  }, [t]);

  useEffect(() => {
    void scan();
  }, [scan]);

  const stopProgress = () => {
    setInstalling(false);
  };

  /** Installs Node.js or opens the install terminal; the user restarts Tarnwick afterwards. */
  const installNode = async () => {
    toast.info(t("dashboard.install.installing_nodejs"));
    const buttonWords = `"${t("dashboard.install.auto_install")}"`;
    let result: InstallResult;
    try {
      result = await invoke("install_nodejs");
    } catch (error) {
      try {
        await invoke("open_install_terminal", { installType: "nodejs" });
        setNotice({
          tone: "info",
          text: t("dashboard.install.node_terminal_opened", { button: buttonWords, defaultValue: NODE_TERMINAL_OPENED_AFTER_ERROR }),
        });
      } catch {
        const reason = errorText(error) || t("dashboard.install.unknown_error");
        setNotice({ tone: "error", text: t("dashboard.install.node_install_failed", { reason, url: NODEJS_DOWNLOAD_URL }) });
      }
      return;
    }
    if (result.success) {
      setNotice({ tone: "success", text: t("dashboard.install.node_restart_required") });
      return;
    }
    try {
      await invoke("open_install_terminal", { installType: "nodejs" });
      setNotice({
        tone: "info",
        text: t("dashboard.install.node_terminal_opened", { button: buttonWords, defaultValue: NODE_TERMINAL_OPENED }),
      });
    } catch {
      setNotice({
        tone: "error",
        text: t("dashboard.install.node_manual_required", { url: NODEJS_DOWNLOAD_URL }),
      });
    }
  };

  const install = async () => {
    if (scanningRef.current) {
      return;
    }
    if (!isDesktopShell()) {
      toast.error(t("dashboard.install.desktop_only"));
      return;
    }
    setInstalling(true);
    setProgress(5);
    setNotice(null);
    toast.info(t("dashboard.install.starting"));
    // The value moves only when a step ends: a climb made up while npm works
    // (or retries a registry that refuses) would tell of progress nobody
    // measured. The bar shows that the step goes on instead.

    if (!env || !env.node_installed || !env.node_version_ok) {
      try {
        await installNode();
      } finally {
        stopProgress();
      }
      return;
    }

    try {
      setProgress(15);
      const openclaw = await invoke("install_openclaw");
      if (!openclaw.success) {
        throw new StepFailed(failureText(openclaw));
      }
      setProgress(85);
      const config = await invoke("init_openclaw_config");
      if (!config.success) {
        throw new StepFailed(failureText(config));
      }
      setProgress(95);
      setProgress(100);
      setFinished(true);
      completeTimer.current = setTimeout(() => onCompleteRef.current(), COMPLETE_DELAY_MS);
    } catch (error) {
      // A cause the wizard knows is said in one line, with the installer's
      // own lines folded below it; any other failure is shown as its text.
      const text = errorText(error);
      const log = plainLog(text);
      const named = namedToolFailure(log);
      if (named) {
        setNotice({ tone: "error", text: t(`dashboard.install.failure_${named}`), log });
      } else {
        setNotice({ tone: "error", text: text || t("dashboard.install.error_occurred") });
      }
    } finally {
      stopProgress();
    }
  };
  return { env, scanning, installing, progress, notice, finished, scan, install };
}
