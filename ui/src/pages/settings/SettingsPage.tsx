// The settings page: the agent's settings as openclaw.json holds them, the
// configuration's export, import and validation, the manager's version and
// update, and the removal of OpenClaw.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, CheckCircle2, Download, FileCheck, Loader2, Lock, RefreshCw, Trash2, Upload, X, XCircle } from "lucide-react";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { JsonValue } from "@/lib/commands";
import { toast } from "@/stores/toast-store";
import { useUiStore } from "@/stores/ui-store";
import { restartApp, startAppUpdate, type AppUpdateRun } from "@/stores/app-update";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { SETTINGS_CARDS, shownValue, valueAt } from "./document-settings";

const errorText = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

interface Outcome {
  success: boolean;
  message: string;
}

function ResultBox({ result, testId }: { result: Outcome; testId: string }) {
  return (
    <div
      data-testid={testId}
      data-success={result.success}
      className={cn(
        "mt-3 flex items-start gap-2 whitespace-pre-wrap break-words rounded-lg p-3 text-sm",
        result.success ? "bg-emerald-50 text-emerald-700 dark:bg-emerald-900/20" : "bg-rose-50 text-rose-700 dark:bg-rose-900/20",
      )}
    >
      {result.success ? <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0" /> : <XCircle className="mt-0.5 h-4 w-4 shrink-0" />}
      <span>{result.message}</span>
    </div>
  );
}

const card = "rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-800 dark:bg-slate-900";

export default function SettingsPage() {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [version, setVersion] = useState("0.0.0");
  const [doc, setDoc] = useState<JsonValue | null>(null);
  const [docError, setDocError] = useState<string | null>(null);
  const [validation, setValidation] = useState<Outcome | null>(null);
  const [validating, setValidating] = useState(false);
  const [removal, setRemoval] = useState<Outcome | null>(null);
  const [removing, setRemoving] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  const appUpdate = useUiStore((s) => s.appUpdateInfo);
  const downloading = useUiStore((s) => s.isDownloadingAppUpdate);
  const ready = useUiStore((s) => s.appUpdateReadyToInstall);
  const progress = useUiStore((s) => s.appUpdateProgress);
  const run = useRef<AppUpdateRun | null>(null);

  const loadDocument = useCallback(async () => {
    try {
      setDoc(await invoke("get_config"));
      setDocError(null);
    } catch (e) {
      console.error("Failed to load settings:", e);
      setDocError(errorText(e));
    }
  }, []);

  useEffect(() => {
    if (!isDesktopShell()) {
      setVersion("1.0.0");
      setLoading(false);
      return;
    }
    void (async () => {
      try {
        setVersion(await invoke("get_app_version"));
      } catch {
        /* the version stays 0.0.0 */
      }
      await loadDocument();
      setLoading(false);
    })();
    return () => run.current?.stop();
  }, [loadDocument]);

  const validate = async () => {
    setValidating(true);
    setValidation(null);
    try {
      const printed = await invoke("validate_openclaw_config");
      const head = `${t("settings.config.validate_success")} · ${t("settings.config.validated_file")}`;
      setValidation({ success: true, message: printed.trim() ? `${head}\n${printed.trim()}` : head });
    } catch (e) {
      setValidation({ success: false, message: errorText(e) });
    } finally {
      setValidating(false);
    }
  };

  const exportConfig = async () => {
    try {
      const path = await invoke("plugin:dialog|save", {
        options: { filters: JSON_FILTER, defaultPath: "openclaw-config-export.json" },
      });
      if (path === null) {
        return;
      }
      await invoke("export_config", { path });
      toast.success(t("settings.config.export_success"));
    } catch (e) {
      console.error("Export failed:", e);
      toast.error(`${t("settings.config.export_failed")}: ${errorText(e)}`);
    }
  };

  const importConfig = async () => {
    try {
      const chosen = await invoke("plugin:dialog|open", { options: { multiple: false, filters: JSON_FILTER } });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (path === null || path === undefined) {
        return;
      }
      await invoke("import_config", { path });
      toast.success(t("settings.config.import_success"));
      window.location.reload();
    } catch (e) {
      console.error("Import failed:", e);
      toast.error(`${t("settings.config.import_failed")}: ${errorText(e)}`);
    }
  };

  const checkUpdate = async () => {
    setChecking(true);
    setUpdateError(null);
    try {
      const update = await invoke("plugin:updater|check");
      if (update) {
        useUiStore.getState().setAppUpdateInfo({
          update_available: true,
          latest_version: update.version,
          release_date: update.date || "",
          release_notes: update.body || "",
        });
      }
      setChecked(true);
    } catch (e) {
      setUpdateError(`${t("settings.updater.check_failed")}: ${errorText(e)}`);
    } finally {
      setChecking(false);
    }
  };

  const downloadUpdate = () => {
    run.current?.stop();
    run.current = startAppUpdate(t, setUpdateError);
  };

  const uninstall = async () => {
    setRemoving(true);
    try {
      if (!isDesktopShell()) {
        setRemoval({ success: true, message: "模拟卸载成功" });
      } else {
        const r = await invoke("uninstall_openclaw");
        setRemoval({ success: r.success, message: r.message });
      }
    } catch (e) {
      setRemoval({ success: false, message: errorText(e) });
    } finally {
      setRemoving(false);
    }
  };

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center">
        <Loader2 className="h-6 w-6 animate-spin text-brand-500" />
      </div>
    );
  }

  const available = appUpdate?.update_available === true;

  return (
    <div className="mx-auto max-w-4xl space-y-5 p-6" data-testid="settings-page">
      <div className={card}>
        <div className="flex items-center justify-between">
          <div>
            <h3 className="font-semibold">{t("settings.config.title")}</h3>
            <p className="text-sm text-slate-500">{t("settings.config.desc")}</p>
          </div>
        </div>
        <div className="mt-4 flex flex-wrap gap-2">
          <Button variant="outline" data-testid="settings-export" onClick={() => void exportConfig()}>
            <Download className="mr-1 h-4 w-4" />
            {t("settings.config.export")}
          </Button>
          <Button variant="outline" data-testid="settings-import" onClick={() => void importConfig()}>
            <Upload className="mr-1 h-4 w-4" />
            {t("settings.config.import")}
          </Button>
          <Button variant="outline" data-testid="settings-validate" disabled={validating} onClick={() => void validate()}>
            {validating ? <Loader2 className="mr-1 h-4 w-4 animate-spin" /> : <FileCheck className="mr-1 h-4 w-4" />}
            {t("settings.config.validate")}
          </Button>
        </div>
        {validation && <ResultBox result={validation} testId="settings-validation" />}
      </div>

      <p className="text-xs text-slate-500">{t("settings.document.source")}</p>
      {docError && (
        <div data-testid="settings-document-error" className="rounded-lg bg-rose-50 p-3 text-sm text-rose-700">
          {t("settings.document.load_failed")}: {docError}
        </div>
      )}
      <div className="grid gap-5 md:grid-cols-2">
        {SETTINGS_CARDS.map((c) => (
          <div key={c.id} className={card} data-testid={`settings-card-${c.id}`}>
            <div className="flex items-start justify-between gap-2">
              <div>
                <h3 className="font-semibold">{t(c.title)}</h3>
                <p className="text-sm text-slate-500">{t(c.desc)}</p>
              </div>
              <span title={t("settings.document.read_only")} className="flex shrink-0 items-center gap-1 rounded-full bg-slate-100 px-2 py-0.5 text-[11px] text-slate-500 dark:bg-slate-800">
                <Lock className="h-3 w-3" />
                {t("settings.document.read_only")}
              </span>
            </div>
            <dl className="mt-3 space-y-2 text-sm">
              {c.rows.map((r) => {
                const shown = shownValue(valueAt(doc, r.path), r.secret);
                return (
                  <div key={r.path} className="flex justify-between gap-3">
                    <dt className="text-slate-600 dark:text-slate-300">{t(r.label)}</dt>
                    <dd data-testid={`setting-${r.path}`} className={cn("text-right font-mono", shown === null && "text-slate-400")}>
                      {shown ?? t("settings.document.not_set")}
                    </dd>
                  </div>
                );
              })}
            </dl>
          </div>
        ))}
      </div>

      <div className={card} data-testid="settings-updater">
        <h3 className="font-semibold">{t("settings.updater.app_updater")}</h3>
        <p className="mt-1 text-sm text-slate-500" data-testid="settings-version">
          {t("sidebar.version")} v{version}
        </p>
        {!available && !ready && (
          <div className="mt-3 flex items-center gap-3">
            <Button variant="outline" disabled={checking} onClick={() => void checkUpdate()}>
              {checking ? <Loader2 className="mr-1 h-4 w-4 animate-spin" /> : <RefreshCw className="mr-1 h-4 w-4" />}
              {checking ? t("common.loading") : t("settings.updater.check_updates")}
            </Button>
            {checked && <span className="text-sm text-emerald-600">{t("common.success")}</span>}
          </div>
        )}
        {available && !ready && (
          <div className="mt-3">
            <p className="text-sm font-medium">
              {t("settings.updater.update_available")} v{appUpdate?.latest_version}
            </p>
            {appUpdate?.release_notes && <p className="text-sm text-slate-500">{appUpdate.release_notes}</p>}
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
            <span className="text-sm text-emerald-600">{t("settings.updater.update_ready")}</span>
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

      <div className={cn(card, "border-rose-200 dark:border-rose-900")}>
        <h3 className="font-semibold text-rose-600">{t("settings.danger_zone.title")}</h3>
        <Button variant="danger" className="mt-3" data-testid="settings-uninstall" onClick={() => setDialogOpen(true)}>
          <Trash2 className="mr-1 h-4 w-4" />
          {t("settings.danger_zone.uninstall")}
        </Button>
      </div>

      {dialogOpen && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40">
          <div className="w-[420px] rounded-2xl bg-white p-5 shadow-xl dark:bg-slate-900">
            <div className="flex items-center justify-between">
              <h3 className="font-semibold">{t("settings.danger_zone.uninstall_title")}</h3>
              <button type="button" aria-label="close" onClick={() => setDialogOpen(false)}>
                <X className="h-4 w-4" />
              </button>
            </div>
            {removal ? (
              <ResultBox result={removal} testId="settings-uninstall-result" />
            ) : (
              <>
                <p className="mt-3 text-sm text-slate-600 dark:text-slate-300">{t("settings.danger_zone.uninstall_desc")}</p>
                <p className="mt-2 text-sm text-rose-600">{t("settings.danger_zone.irreversible")}</p>
                <div className="mt-4 flex justify-end gap-2">
                  <Button variant="outline" onClick={() => setDialogOpen(false)}>
                    {t("settings.danger_zone.cancel")}
                  </Button>
                  <Button variant="danger" disabled={removing} onClick={() => void uninstall()}>
                    {removing && <Loader2 className="mr-1 h-4 w-4 animate-spin" />}
                    {t("settings.danger_zone.uninstall")}
                  </Button>
                </div>
              </>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
