// The first-run panel: scans the machine and installs, in one click and in a
// fixed order, Node.js, then OpenClaw, then OpenClaw's first configuration.
import { motion } from "framer-motion";
import { CheckCircle2, Download, Lightbulb, Loader2, RefreshCw, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import { progressCaptionKey, useSetupInstall } from "./useSetupInstall";
import { EnvRow, NoticeBox } from "./WizardParts";

// The wizard's timings and captions, as its tests know them.
export { COMPLETE_DELAY_MS, MIN_SCAN_MS, progressCaptionKey } from "./useSetupInstall";

export interface SetupWizardProps {
  onComplete: () => void;
}

export function SetupWizard({ onComplete }: SetupWizardProps) {
  const { t } = useTranslation();
  const { env, scanning, installing, progress, notice, finished, scan, install } = useSetupInstall(onComplete);

  if (env === null) {
    return (
      <div data-testid="setup-wizard" data-state="scanning" className="flex min-h-[60vh] flex-col items-center justify-center gap-4 text-slate-500 dark:text-slate-400">
        <Loader2 size={36} className="animate-spin text-orange-500" aria-hidden="true" />
        <p className="font-bold">{t("dashboard.install.env_scanning")}</p>
      </div>
    );
  }

  const nodeOk = env.node_version_ok;
  // The install button's scanning text is the same in both languages.
  const busy = installing || scanning;
  let installLabel = t("dashboard.install.auto_install");
  if (installing) {
    installLabel = t("dashboard.install.installing_engine");
  } else if (scanning) {
    installLabel = "正在扫描环境...";
  }

  return (
    <div data-testid="setup-wizard" data-state="ready" className="mx-auto flex max-w-5xl flex-col gap-6">
      <motion.div
        initial={{ opacity: 0, y: 20 }}
        animate={{ opacity: 1, y: 0 }}
        className="grid gap-6 rounded-[32px] border border-slate-200/60 bg-white p-8 shadow-sm lg:grid-cols-5 dark:border-slate-800 dark:bg-slate-900"
      >
        <div className="flex flex-col gap-5 lg:col-span-3">
          <span className="inline-flex w-fit items-center gap-1.5 rounded-full bg-orange-50 px-3 py-1 text-xs font-bold text-orange-700 dark:bg-orange-500/10 dark:text-orange-300">
            <ShieldCheck size={14} aria-hidden="true" />
            {t("dashboard.install.init_wizard")}
          </span>
          <h2 className="text-3xl font-black text-slate-900 dark:text-white">{t("dashboard.install.welcome_title")}</h2>
          <p className="text-slate-500 dark:text-slate-400">{t("dashboard.install.welcome_desc")}</p>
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
              {scanning ? t("dashboard.install.scanning") : t("dashboard.install.re_scan")}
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
                  className={cn("h-full rounded-full bg-brand-gradient", !finished && "animate-pulse")}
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
            <p className="mt-2 text-sm text-orange-800 dark:text-orange-200/80">{t("dashboard.install.deploy_advice_desc")}</p>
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
