// The manager's own version, the check for a newer one, its download and the restart.
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Loader2, RefreshCw } from "lucide-react";
import { useUiStore } from "@/stores/ui-store";
import { restartApp, startAppUpdate, type AppUpdateRun } from "@/stores/app-update";
import { Button } from "@/components/ui/button";
import { card } from "./ResultBox";
import { useAppUpdateCheck } from "./useSettingsTools";

export function UpdaterCard({ version }: { version: string }) {
  const { t } = useTranslation();
  const { updateError, setUpdateError, checking, checked, latest, checkUpdate } = useAppUpdateCheck();
  const appUpdate = useUiStore((s) => s.appUpdateInfo);
  const downloading = useUiStore((s) => s.isDownloadingAppUpdate);
  const ready = useUiStore((s) => s.appUpdateReadyToInstall);
  const progress = useUiStore((s) => s.appUpdateProgress);
  const run = useRef<AppUpdateRun | null>(null);
  useEffect(() => () => run.current?.stop(), []);

  const downloadUpdate = () => {
    run.current?.stop();
    run.current = startAppUpdate(t, setUpdateError);
  };

  const available = appUpdate?.update_available === true;
  return (
    <div className={card} data-testid="settings-updater">
      <h3 className="font-semibold">{t("settings.updater.app_updater")}</h3>
      <p className="mt-1 text-sm text-slate-500 dark:text-slate-400" data-testid="settings-version">
        {t("sidebar.version")} v{version}
      </p>
      {!available && !ready && (
        <div className="mt-3 flex items-center gap-3">
          <Button variant="outline" disabled={checking} onClick={() => void checkUpdate()}>
            {checking ? <Loader2 className="mr-1 h-4 w-4 animate-spin" /> : <RefreshCw className="mr-1 h-4 w-4" />}
            {checking ? t("common.loading") : t("settings.updater.check_updates")}
          </Button>
          {checked && latest === null && (
            <span className="text-sm text-emerald-700 dark:text-emerald-300" data-testid="settings-up-to-date">
              {t("settings.updater.up_to_date", { version })}
            </span>
          )}
        </div>
      )}
      {available && !ready && (
        <div className="mt-3">
          <p className="text-sm font-medium">
            {t("settings.updater.update_available")} v{appUpdate?.latest_version}
          </p>
          {appUpdate?.release_notes && <p className="text-sm text-slate-500 dark:text-slate-400">{appUpdate.release_notes}</p>}
          {downloading ? (
            <div className="mt-2 h-2 overflow-hidden rounded-full bg-slate-100">
              <div className="h-full bg-brand-500 transition-all" style={{ width: `${progress}%` }} />
            </div>
          ) : (
            <Button className="mt-2" onClick={downloadUpdate}>
              {t("settings.updater.download_install")}
            </Button>
          )}
        </div>
      )}
      {ready && (
        <div className="mt-3 flex items-center gap-3">
          <span className="text-sm text-emerald-700 dark:text-emerald-400">{t("settings.updater.update_ready")}</span>
          <Button onClick={() => void restartApp()}>{t("settings.updater.restart_now")}</Button>
        </div>
      )}
      {updateError && (
        <div className="mt-3 flex items-start gap-2 rounded-lg bg-rose-50 p-2 text-sm text-rose-700">
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" />
          {updateError}
        </div>
      )}
    </div>
  );
}
