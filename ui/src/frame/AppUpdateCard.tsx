import { useEffect, useRef, useState } from "react";
import { AnimatePresence, m } from "framer-motion";
import { AlertTriangle, CheckCircle2, Download, Loader2, Package, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useUiStore } from "@/stores/ui-store";
import { openReleasePage, restartApp, startAppUpdate, type AppUpdateRun } from "@/stores/app-update";

/** The manager's own update, in the bottom right corner while one is offered. */
export function AppUpdateCard() {
  const { t } = useTranslation();
  const info = useUiStore((s) => s.appUpdateInfo);
  const progress = useUiStore((s) => s.appUpdateProgress);
  const downloading = useUiStore((s) => s.isDownloadingAppUpdate);
  const ready = useUiStore((s) => s.appUpdateReadyToInstall);
  const [error, setError] = useState<string | null>(null);
  const run = useRef<AppUpdateRun | null>(null);

  useEffect(() => () => run.current?.stop(), []);

  const stopRun = () => {
    run.current?.stop();
    run.current = null;
  };
  const download = () => {
    stopRun();
    run.current = startAppUpdate(t, setError);
  };
  const cancel = () => {
    stopRun();
    const ui = useUiStore.getState();
    ui.setIsDownloadingAppUpdate(false);
    ui.setAppUpdateProgress(0);
    setError(t("settings.updater.download_cancelled", { defaultValue: "下载已取消" }));
  };
  const close = () => {
    if (useUiStore.getState().isDownloadingAppUpdate) {
      stopRun();
      useUiStore.getState().setIsDownloadingAppUpdate(false);
    }
    useUiStore.getState().setAppUpdateInfo(null);
    setError(null);
  };
  const visible = info !== null && info.update_available === true;

  return (
    <AnimatePresence>
      {visible && (
        <m.div
          data-testid="app-update-card"
          initial={{ opacity: 0, x: 40, y: 40 }}
          animate={{ opacity: 1, x: 0, y: 0 }}
          exit={{ opacity: 0, x: 40, y: 40 }}
          className="fixed bottom-6 right-6 z-[100] w-[420px] rounded-2xl border border-slate-200 bg-white p-4 shadow-2xl dark:border-slate-700 dark:bg-slate-900"
        >
          <div className="flex items-start gap-3">
            <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-brand-50 text-brand-500 dark:bg-brand-900/30">
              {ready ? (
                <CheckCircle2 className="h-5 w-5 text-emerald-500" />
              ) : downloading ? (
                <Loader2 className="h-5 w-5 animate-spin" />
              ) : (
                <Package className="h-5 w-5 animate-bounce" />
              )}
            </div>
            <div className="min-w-0 flex-1">
              <div className="font-semibold" data-testid="app-update-title">
                {ready
                  ? t("settings.updater.update_ready", { defaultValue: "更新已就绪" })
                  : t("settings.updater.update_available", { defaultValue: "发现更新" })}
              </div>
              <div className="text-xs text-slate-500 dark:text-slate-400" data-testid="app-update-version">v{info.latest_version}</div>
            </div>
            <button type="button" aria-label={t("common.close")} onClick={close} className="rounded-lg p-1 text-slate-500 hover:text-slate-700 dark:text-slate-400 dark:hover:text-slate-200">
              <X className="h-4 w-4" aria-hidden="true" />
            </button>
          </div>
          {!downloading && !ready && (
            <p className="mt-3 line-clamp-2 text-sm text-slate-600 dark:text-slate-300">
              {info.release_notes || t("settings.updater.title", { defaultValue: "管理器更新" })}
            </p>
          )}
          {error && (
            <div data-testid="app-update-error" className="mt-3 flex items-start gap-2 rounded-lg bg-rose-50 p-2 text-xs text-rose-700 dark:bg-rose-900/20 dark:text-rose-300">
              <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" />
              <span className="break-words">{error}</span>
            </div>
          )}
          <div className="mt-4">
            {ready ? (
              <button type="button" data-testid="app-update-restart" onClick={() => void restartApp()}
                className="w-full rounded-xl bg-emerald-500 px-4 py-2 text-sm font-medium text-white hover:bg-emerald-600">
                {t("settings.updater.restart_now", { defaultValue: "立即重启" })}
              </button>
            ) : downloading ? (
              <div>
                <div className="mb-1 flex justify-between text-xs text-slate-500 dark:text-slate-400">
                  <span>{t("common.downloading", { defaultValue: "下载" })}</span>
                  <span data-testid="app-update-percent">{Math.round(progress)}%</span>
                </div>
                <div className="h-2 overflow-hidden rounded-full bg-slate-100 dark:bg-slate-800">
                  <div data-testid="app-update-bar" className="h-full bg-brand-500 transition-all" style={{ width: `${progress}%` }} />
                </div>
                <button type="button" onClick={cancel} className="mt-2 text-xs text-slate-500 dark:text-slate-400 underline hover:text-slate-700">
                  {t("settings.updater.cancel_download", { defaultValue: "取消下载" })}
                </button>
              </div>
            ) : (
              <div className="flex gap-2">
                <button type="button" data-testid="app-update-download" onClick={download}
                  className="flex flex-1 items-center justify-center gap-2 rounded-xl bg-brand-500 px-4 py-2 text-sm font-medium text-white hover:bg-brand-600">
                  <Download className="h-4 w-4" />
                  {t("settings.updater.download_install", { defaultValue: "下载并安装" })}
                </button>
                <button type="button" onClick={() => void openReleasePage()}
                  className="rounded-xl border border-slate-200 px-3 py-2 text-xs text-slate-600 hover:bg-slate-50 dark:border-slate-700 dark:text-slate-300">
                  {t("settings.updater.manual_download", { defaultValue: "手动下载" })}
                </button>
              </div>
            )}
          </div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
