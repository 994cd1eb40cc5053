// The first-run panel: scans the machine and installs, in one click and in a
// fixed order, Node.js, then OpenClaw, then OpenClaw's first configuration.
import { useCallback, useEffect, useRef, useState } from "react";
import { motion } from "framer-motion";
import {
  AlertCircle,
  CheckCircle2,
  Circle,
  Download,
  Info,
  Lightbulb,
  Loader2,
  RefreshCw,
  ShieldCheck,
  XCircle,
} from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import { errorText } from "@/lib/errors";
import type { EnvironmentStatus, InstallResult } from "@/lib/commands";
import { NODEJS_DOWNLOAD_URL } from "@/lib/addresses";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { toast } from "@/stores/toast-store";

export const MIN_SCAN_MS = 800;
export const PROGRESS_TICK_MS = 1_000;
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
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The caption for a progress value. */
export function progressCaptionKey(progress: number): string {
  if (progress < 15) return "dashboard.install.checking_deps";
  if (progress < 85) return "dashboard.install.downloading";
  if (progress < 98) return "dashboard.install.initializing";
  return "dashboard.install.verifying";
}

class StepFailed extends Error {}

/** The text a failed installer answer is reported with. */
function failureText(result: InstallResult): string {
  return result.error ? result.error : result.message;
}

export interface SetupWizardProps {
  onComplete: () => void;
}

export function SetupWizard({ onComplete }: SetupWizardProps) {
  const { t } = useTranslation();
  const [env, setEnv] = useState<EnvironmentStatus | null>(null);
  const [scanning, setScanning] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [progress, setProgress] = useState(0);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [finished, setFinished] = useState(false);

  // Timers that must not outlive the wizard.
  const progressTimer = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const completeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scanningRef = useRef(false);
  const onCompleteRef = useRef(onComplete);
  onCompleteRef.current = onComplete;

  useEffect(
    () => () => {
      clearInterval(progressTimer.current);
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
    clearInterval(progressTimer.current);
    progressTimer.current = undefined;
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
          text: t("dashboard.install.node_terminal_opened", { button: buttonWords }),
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
        text: t("dashboard.install.node_terminal_window", { button: buttonWords }),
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
    clearInterval(progressTimer.current);
    progressTimer.current = setInterval(() => {
      setProgress((p) => (p < 85 ? p + Math.random() * 2 : p));
    }, PROGRESS_TICK_MS);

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
      const text = errorText(error);
      setNotice({ tone: "error", text: text || t("dashboard.install.error_occurred") });
    } finally {
      stopProgress();
    }
  };

  if (env === null) {
    return (
      <div data-testid="setup-wizard" data-state="scanning" className="flex min-h-[60vh] flex-col items-center justify-center gap-4 text-slate-500">
        <Loader2 size={36} className="animate-spin text-orange-500" aria-hidden="true" />
        <p className="font-bold">{t("dashboard.install.env_scanning")}</p>
      </div>
    );
  }

  const nodeOk = env.node_version_ok;
  const busy = installing || scanning;
  let installLabel = t("dashboard.install.auto_install");
  if (installing) {
    installLabel = t("dashboard.install.installing_engine");
  } else if (scanning) {
    installLabel = t("dashboard.install.scanning_env");
  }

  return (
    <div data-testid="setup-wizard" data-state="ready" className="mx-auto flex max-w-5xl flex-col gap-6">
      <motion.div
        initial={{ opacity: 0, y: 20 }}
        animate={{ opacity: 1, y: 0 }}
        className="grid gap-6 rounded-[32px] border border-slate-200/60 bg-white p-8 shadow-sm lg:grid-cols-5 dark:border-slate-800 dark:bg-slate-900"
      >
        <div className="flex flex-col gap-5 lg:col-span-3">
          <span className="inline-flex w-fit items-center gap-1.5 rounded-full bg-orange-50 px-3 py-1 text-xs font-bold text-orange-600 dark:bg-orange-500/10">
            <ShieldCheck size={14} aria-hidden="true" />
            {t("dashboard.install.init_wizard")}
          </span>
          <h2 className="text-3xl font-black text-slate-900 dark:text-white">{t("dashboard.install.welcome_title")}</h2>
          <p className="text-slate-500">{t("dashboard.install.welcome_desc")}</p>
          <div className="flex flex-wrap gap-3">
            <button
              type="button"
              data-testid="wizard-install"
              disabled={busy}
              onClick={() => void install()}
              className="inline-flex h-12 items-center gap-2 rounded-2xl bg-orange-500 px-6 text-sm font-bold text-white shadow-lg shadow-orange-500/20 transition-all hover:bg-orange-600 disabled:cursor-not-allowed disabled:opacity-60"
            >
              {busy ? <Loader2 size={18} className="animate-spin" aria-hidden="true" /> : <Download size={18} aria-hidden="true" />}
              {installLabel}
            </button>
            <button
              type="button"
              data-testid="wizard-rescan"
              disabled={busy}
              onClick={() => void scan()}
              className="inline-flex h-12 items-center gap-2 rounded-2xl border-2 border-slate-200 px-6 text-sm font-bold text-slate-600 transition-all hover:border-orange-500 hover:text-orange-500 disabled:cursor-not-allowed disabled:opacity-60 dark:border-slate-700 dark:text-slate-300"
            >
              <RefreshCw size={18} className={cn(scanning && "animate-spin")} aria-hidden="true" />
              {scanning ? t("dashboard.install.scanning_env") : t("dashboard.install.re_scan")}
            </button>
          </div>
          {installing && (
            <div data-testid="wizard-progress" className="flex flex-col gap-2">
              <div className="flex items-center justify-between text-sm font-semibold text-slate-600 dark:text-slate-300">
                <span data-testid="wizard-progress-caption">{t(progressCaptionKey(progress))}</span>
                <span data-testid="wizard-progress-value">{Math.round(progress)}%</span>
              </div>
              <div className="h-2.5 w-full overflow-hidden rounded-full bg-slate-100 dark:bg-slate-800">
                <motion.div
                  className="h-full rounded-full bg-brand-gradient"
                  animate={{ width: `${progress}%` }}
                  transition={{ type: "spring", stiffness: 50, damping: 20 }}
                />
              </div>
            </div>
          )}
          {notice && <NoticeBox notice={notice} />}
        </div>
        <div className="flex flex-col gap-4 lg:col-span-2">
          <div data-testid="wizard-env" className="rounded-[24px] border border-slate-100 bg-slate-50/60 p-5 dark:border-slate-800 dark:bg-slate-800/40">
            <h3 className="mb-4 font-bold text-slate-800 dark:text-slate-100">{t("dashboard.install.env_check")}</h3>
            <EnvRow
              id="node"
              label={t("dashboard.node_env")}
              value={env.node_version ?? t("dashboard.not_installed")}
              state={nodeOk ? "ok" : "missing"}
            />
            {env.node_version && !nodeOk && (
              <p data-testid="wizard-node-too-old" className="pb-2 text-xs font-semibold text-rose-700 dark:text-rose-300">
                {t("dashboard.install.node_too_old", { version: env.node_version })}
              </p>
            )}
            <EnvRow
              id="openclaw"
              label={t("dashboard.engine_version")}
              value={env.openclaw_installed ? t("dashboard.install.engine_status_ready") : t("dashboard.install.engine_status_wait")}
              state={env.openclaw_installed ? "ok" : "waiting"}
            />
            <p data-testid="wizard-platform" className="mt-4 border-t border-slate-200/70 pt-3 text-xs font-semibold text-slate-600 dark:border-slate-700 dark:text-slate-300">
              {t("dashboard.install.platform")}: {env.os}
            </p>
          </div>
          <div className="rounded-[24px] border border-orange-100 bg-orange-50/70 p-5 dark:border-orange-500/20 dark:bg-orange-500/10">
            <div className="flex items-center gap-2 font-bold text-orange-700 dark:text-orange-300">
              <Lightbulb size={16} aria-hidden="true" />
              {t("dashboard.install.deploy_advice")}
            </div>
            <p className="mt-2 text-sm text-orange-700/80 dark:text-orange-200/80">{t("dashboard.install.deploy_advice_desc")}</p>
          </div>
        </div>
      </motion.div>
      {finished && (
        <motion.div
          data-testid="wizard-finished"
          initial={{ opacity: 0, y: 10 }}
          animate={{ opacity: 1, y: 0 }}
          className="flex items-center gap-3 rounded-[24px] border border-emerald-200 bg-emerald-50 p-5 text-emerald-700 dark:border-emerald-500/30 dark:bg-emerald-500/10 dark:text-emerald-300"
        >
          <CheckCircle2 size={24} aria-hidden="true" />
          <div>
            <p className="font-bold">{t("dashboard.install.install_success")}</p>
            <p className="text-sm">{t("dashboard.install.entering_dashboard")}</p>
          </div>
        </motion.div>
      )}
    </div>
  );
}

const NOTICE_LOOK: Record<Notice["tone"], { box: string; titleKey: string }> = {
  error: {
    box: "border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/30 dark:bg-rose-500/10 dark:text-rose-300",
    titleKey: "common.error",
  },
  success: {
    box: "border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-500/30 dark:bg-emerald-500/10 dark:text-emerald-300",
    titleKey: "common.success",
  },
  info: {
    box: "border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-200",
    titleKey: "common.warning",
  },
};

function NoticeBox({ notice }: { notice: Notice }) {
  const { t } = useTranslation();
  const look = NOTICE_LOOK[notice.tone];
  const Icon = notice.tone === "error" ? AlertCircle : notice.tone === "success" ? CheckCircle2 : Info;
  return (
    <div data-testid="wizard-notice" data-tone={notice.tone} className={cn("flex gap-3 rounded-2xl border p-4", look.box)}>
      <Icon size={20} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div>
        <p className="font-bold">{t(look.titleKey)}</p>
        <p data-testid="wizard-notice-text" className="mt-1 whitespace-pre-wrap break-words text-sm">
          {notice.text}
        </p>
      </div>
    </div>
  );
}

function EnvRow({ id, label, value, state }: { id: string; label: string; value: string; state: "ok" | "missing" | "waiting" }) {
  const look = {
    ok: { icon: <CheckCircle2 size={18} aria-hidden="true" />, className: "text-emerald-600 dark:text-emerald-400" },
    missing: { icon: <XCircle size={18} aria-hidden="true" />, className: "text-rose-600 dark:text-rose-400" },
    waiting: { icon: <Circle size={18} aria-hidden="true" />, className: "text-orange-500" },
  }[state];
  return (
    <div data-testid={`wizard-env-${id}`} data-state={state} className="flex items-center justify-between gap-3 py-2">
      <span className="text-sm font-semibold text-slate-600 dark:text-slate-300">{label}</span>
      <span className={cn("flex items-center gap-1.5 text-sm font-bold", look.className)}>
        <span data-testid={`wizard-env-${id}-value`}>{value}</span>
        {look.icon}
      </span>
    </div>
  );
}
