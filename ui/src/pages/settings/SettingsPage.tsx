// The settings page: the agent's settings as openclaw.json holds them, edited
// in seven cards behind one save (one validated change of the document), the
// configuration's export, import (checked, confirmed, the former document kept
// as a backup) and validation, the manager's version and update, and the
// removal of OpenClaw.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, CheckCircle2, Download, FileCheck, Loader2, RefreshCw, Save, Trash2, Upload, XCircle } from "lucide-react";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { ImportPreview, JsonValue } from "@/lib/commands";
import { toast } from "@/stores/toast-store";
import { useUiStore } from "@/stores/ui-store";
import { restartApp, startAppUpdate, type AppUpdateRun } from "@/stores/app-update";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { changedMembers, formFromDocument, SETTINGS_CARDS, type SettingsForm } from "./document-settings";
import { SettingFieldRow } from "./SettingFields";

const errorText = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));
const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

interface Outcome {
  success: boolean;
  message: string;
}

/** An import under way: its file, then what it would take away, then its result. */
interface PendingImport {
  path: string;
  preview: ImportPreview;
  running: boolean;
  backup?: string | null;
  error?: string;
}

function ResultBox({ result, testId }: { result: Outcome; testId: string }) {
  return (
    <div
      data-testid={testId}
      data-success={result.success}
      className={cn(
        "mt-3 flex items-start gap-2 whitespace-pre-wrap break-words rounded-lg p-3 text-sm",
        result.success
          ? "bg-emerald-50 text-emerald-800 dark:bg-emerald-900/30 dark:text-emerald-200"
          : "bg-rose-50 text-rose-800 dark:bg-rose-900/30 dark:text-rose-200",
      )}
    >
      {result.success ? <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0" /> : <XCircle className="mt-0.5 h-4 w-4 shrink-0" />}
      <span className="min-w-0">{result.message}</span>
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
  const [form, setForm] = useState<SettingsForm>(() => formFromDocument(null));
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [pendingImport, setPendingImport] = useState<PendingImport | null>(null);
  const [checkingImport, setCheckingImport] = useState(false);
  const [validation, setValidation] = useState<Outcome | null>(null);
  const [validating, setValidating] = useState(false);
  const [removal, setRemoval] = useState<Outcome | null>(null);
  const [removing, setRemoving] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  /** The version a check found, none when the running one is the newest. */
  const [latest, setLatest] = useState<string | null>(null);
  const appUpdate = useUiStore((s) => s.appUpdateInfo);
  const downloading = useUiStore((s) => s.isDownloadingAppUpdate);
  const ready = useUiStore((s) => s.appUpdateReadyToInstall);
  const progress = useUiStore((s) => s.appUpdateProgress);
  const run = useRef<AppUpdateRun | null>(null);

  const loadDocument = useCallback(async () => {
    try {
      const loaded = await invoke("get_config");
      setDoc(loaded);
      setForm(formFromDocument(loaded));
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

  const changes = changedMembers(formFromDocument(doc), form);
  const dirty = Object.keys(changes).length > 0;

  const save = async () => {
    setSaving(true);
    setSaveError(null);
    try {
      if (isDesktopShell()) {
        await invoke("save_agent_settings", { changes });
        await loadDocument();
      }
      setSaved(true);
      window.setTimeout(() => setSaved(false), 2000);
      toast.success(t("settings.config.saved_success"));
    } catch (e) {
      console.error("Failed to save:", e);
      setSaveError(errorText(e));
      toast.error(t("settings.config.save_failed"));
    } finally {
      setSaving(false);
    }
  };

  /** Chooses the file, has OpenClaw check it and asks before anything is replaced. */
  const importConfig = async () => {
    try {
      const chosen = await invoke("plugin:dialog|open", { options: { multiple: false, filters: JSON_FILTER } });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (path === null || path === undefined) {
        return;
      }
      setCheckingImport(true);
      const preview = (await invoke("import_config", { path, preview: true })) as ImportPreview;
      setPendingImport({ path, preview, running: false });
    } catch (e) {
      console.error("Import failed:", e);
      toast.error(`${t("settings.config.import_failed")}: ${errorText(e)}`);
    } finally {
      setCheckingImport(false);
    }
  };

  const confirmImport = async () => {
    if (!pendingImport) return;
    setPendingImport({ ...pendingImport, running: true, error: undefined });
    try {
      const answer = (await invoke("import_config", { path: pendingImport.path })) as { backup: string | null };
      setPendingImport({ ...pendingImport, running: false, backup: answer.backup });
    } catch (e) {
      console.error("Import failed:", e);
      setPendingImport({ ...pendingImport, running: false, error: errorText(e) });
    }
  };

  /** After an import the whole interface starts again from the new document. */
  const closeImport = () => {
    const done = pendingImport?.backup !== undefined;
    setPendingImport(null);
    if (done) window.location.reload();
  };

  const checkUpdate = async () => {
    setChecking(true);
    setUpdateError(null);
    try {
      const update = await invoke("plugin:updater|check");
      setLatest(update ? update.version : null);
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
    <div className="mx-auto max-w-6xl space-y-5 p-6" data-testid="settings-page">
      <div className={card}>
        <div className="flex items-center justify-between">
          <div>
            <h3 className="font-semibold">{t("settings.config.title")}</h3>
            <p className="text-sm text-slate-500 dark:text-slate-400">{t("settings.config.desc")}</p>
          </div>
        </div>
        <div className="mt-4 flex flex-wrap gap-2">
          <Button variant="outline" data-testid="settings-export" onClick={() => void exportConfig()}>
            <Download className="mr-1 h-4 w-4" />
            {t("settings.config.export")}
          </Button>
          <Button variant="outline" data-testid="settings-import" disabled={checkingImport} onClick={() => void importConfig()}>
            {checkingImport ? <Loader2 className="mr-1 h-4 w-4 animate-spin" /> : <Upload className="mr-1 h-4 w-4" />}
            {t("settings.config.import")}
          </Button>
          <Button variant="outline" data-testid="settings-validate" disabled={validating} onClick={() => void validate()}>
            {validating ? <Loader2 className="mr-1 h-4 w-4 animate-spin" /> : <FileCheck className="mr-1 h-4 w-4" />}
            {t("settings.config.validate")}
          </Button>
        </div>
        {validation && <ResultBox result={validation} testId="settings-validation" />}
      </div>

      <div className="sticky top-0 z-10 flex flex-wrap items-center justify-between gap-3 rounded-2xl border border-slate-200 bg-white px-5 py-3 shadow-sm dark:border-slate-800 dark:bg-slate-900">
        <p className="min-w-0 text-sm text-slate-600 dark:text-slate-300">{t("settings.document.source")}</p>
        <Button data-testid="settings-save" disabled={saving || saved || !dirty} onClick={() => void save()}>
          {saving ? <Loader2 className="h-4 w-4 animate-spin" /> : saved ? <CheckCircle2 className="h-4 w-4" /> : <Save className="h-4 w-4" />}
          {saving ? t("settings.document.saving") : saved ? t("settings.danger_zone.saved") : t("settings.danger_zone.save_config")}
        </Button>
      </div>
      {saveError && (
        <div data-testid="settings-save-error" className="flex items-start gap-2 whitespace-pre-wrap break-words rounded-lg bg-rose-50 p-3 text-sm text-rose-800 dark:bg-rose-900/30 dark:text-rose-200">
          <XCircle className="mt-0.5 h-4 w-4 shrink-0" />
          <span className="min-w-0">{t("settings.config.save_failed")}: {saveError}</span>
        </div>
      )}
      {docError && (
        <div data-testid="settings-document-error" className="rounded-lg bg-rose-50 p-3 text-sm text-rose-800 dark:bg-rose-900/30 dark:text-rose-200">
          {t("settings.document.load_failed")}: {docError}
        </div>
      )}
      <div className="grid grid-cols-1 gap-5 xl:grid-cols-2">
        {SETTINGS_CARDS.map((c) => (
          <div key={c.id} className={cn(card, "min-w-0")} data-testid={`settings-card-${c.id}`}>
            <h3 className="font-semibold">{t(c.title)}</h3>
            <p className="text-sm text-slate-500 dark:text-slate-400">{t(c.desc)}</p>
            <div className="mt-3 divide-y divide-slate-100 dark:divide-slate-800">
              {c.fields.map((f) => (
                <SettingFieldRow key={f.id} field={f} card={c} form={form} stored={doc} disabled={saving || docError !== null} onChange={setForm} />
              ))}
            </div>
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

      <Dialog open={pendingImport !== null} onOpenChange={(open) => !open && !pendingImport?.running && closeImport()}>
        <DialogContent data-testid="settings-import-dialog">
          {pendingImport && (
            <>
              <DialogHeader className="pr-16">
                <DialogTitle>{t("settings.import.title")}</DialogTitle>
                <DialogDescription className="break-all text-sm">{pendingImport.path}</DialogDescription>
              </DialogHeader>
              <div className="flex flex-col gap-2 overflow-y-auto px-8 pb-4 text-sm">
                {pendingImport.backup !== undefined ? (
                  <ResultBox testId="settings-import-result" result={{
                    success: true,
                    message: pendingImport.backup
                      ? t("settings.import.done_backup", { path: pendingImport.backup })
                      : t("settings.import.done"),
                  }} />
                ) : (
                  <>
                    <p>{t("settings.import.replaces")}</p>
                    {pendingImport.preview.lostProviders.length + pendingImport.preview.lostChannels.length > 0 ? (
                      <div className="rounded-lg bg-amber-50 p-3 text-amber-900 dark:bg-amber-900/30 dark:text-amber-100" data-testid="settings-import-losses">
                        <p className="font-semibold">{t("settings.import.will_lose")}</p>
                        {pendingImport.preview.lostProviders.length > 0 && (
                          <p className="break-words">{t("settings.import.lost_providers", { names: pendingImport.preview.lostProviders.join(", ") })}</p>
                        )}
                        {pendingImport.preview.lostChannels.length > 0 && (
                          <p className="break-words">{t("settings.import.lost_channels", { names: pendingImport.preview.lostChannels.join(", ") })}</p>
                        )}
                      </div>
                    ) : (
                      <p className="text-slate-600 dark:text-slate-300">{t("settings.import.nothing_lost")}</p>
                    )}
                    <p className="text-slate-600 dark:text-slate-300">{t("settings.import.backup_note")}</p>
                    {pendingImport.error && <ResultBox testId="settings-import-error" result={{ success: false, message: pendingImport.error }} />}
                  </>
                )}
              </div>
              <DialogFooter>
                {pendingImport.backup !== undefined ? (
                  <Button onClick={closeImport} data-testid="settings-import-reload">{t("settings.import.reload")}</Button>
                ) : (
                  <>
                    <Button variant="outline" disabled={pendingImport.running} onClick={closeImport}>{t("settings.danger_zone.cancel")}</Button>
                    <Button variant="danger" disabled={pendingImport.running} onClick={() => void confirmImport()} data-testid="settings-import-confirm">
                      {pendingImport.running && <Loader2 className="h-4 w-4 animate-spin" />}
                      {t("settings.import.confirm")}
                    </Button>
                  </>
                )}
              </DialogFooter>
            </>
          )}
        </DialogContent>
      </Dialog>

      <Dialog open={dialogOpen} onOpenChange={setDialogOpen}>
        <DialogContent data-testid="settings-uninstall-dialog">
          <DialogHeader className="pr-16">
            <DialogTitle>{t("settings.danger_zone.uninstall_title")}</DialogTitle>
          </DialogHeader>
          <div className="px-8 pb-6">
            {removal ? (
              <ResultBox result={removal} testId="settings-uninstall-result" />
            ) : (
              <>
                <DialogDescription className="text-sm">{t("settings.danger_zone.uninstall_desc")}</DialogDescription>
                <p className="mt-2 text-sm text-rose-700 dark:text-rose-300">{t("settings.danger_zone.irreversible")}</p>
                <div className="mt-4 flex flex-wrap justify-end gap-2">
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
        </DialogContent>
      </Dialog>
    </div>
  );
}
