// The configuration file: its export, its import (checked, confirmed, the
// former document kept as a backup) and its validation by OpenClaw.
import { useTranslation } from "react-i18next";
import { joinList } from "@/i18n";
import { Download, FileCheck, Loader2, Upload } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { card, ResultBox } from "./ResultBox";
import { useConfigFile } from "./useSettingsTools";

export function ConfigFileCard() {
  const { t } = useTranslation();
  const { pendingImport, checkingImport, validation, validating, validate, exportConfig, importConfig, confirmImport, closeImport } =
    useConfigFile();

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
                          <p className="break-words">{t("settings.import.lost_providers", { names: joinList(t, pendingImport.preview.lostProviders) })}</p>
                        )}
                        {pendingImport.preview.lostChannels.length > 0 && (
                          <p className="break-words">{t("settings.import.lost_channels", { names: joinList(t, pendingImport.preview.lostChannels) })}</p>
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
