// The configuration file: its export, its import (checked, confirmed, the
// former document kept as a backup) and its validation by OpenClaw.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Download, FileCheck, Loader2, Upload } from "lucide-react";
import { errorText } from "@/lib/errors";
import { invoke } from "@/lib/bridge";
import type { ImportPreview } from "@/lib/commands";
import { toast } from "@/stores/toast-store";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { card, ResultBox, type Outcome } from "./ResultBox";

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

/** An import under way: its file, then what it would take away, then its result. */
interface PendingImport {
  path: string;
  preview: ImportPreview;
  running: boolean;
  backup?: string | null;
  error?: string;
}

export function ConfigFileCard() {
  const { t } = useTranslation();
  const [pendingImport, setPendingImport] = useState<PendingImport | null>(null);
  const [checkingImport, setCheckingImport] = useState(false);
  const [validation, setValidation] = useState<Outcome | null>(null);
  const [validating, setValidating] = useState(false);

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

  return (
    <>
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
    </>
  );
}
