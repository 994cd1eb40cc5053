// The removal of OpenClaw, behind a dialog that says what it takes away.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Loader2, Trash2 } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { card, ResultBox } from "./ResultBox";
import { useOpenClawRemoval } from "./useSettingsTools";

export function DangerZoneCard() {
  const { t } = useTranslation();
  const { removal, removing, uninstall } = useOpenClawRemoval();
  const [dialogOpen, setDialogOpen] = useState(false);

  return (
    <>
      <div className={cn(card, "border-rose-200 dark:border-rose-900")}>
        <h3 className="font-semibold text-rose-600 dark:text-rose-400">{t("settings.danger_zone.title")}</h3>
        <Button variant="danger" className="mt-3" data-testid="settings-uninstall" onClick={() => setDialogOpen(true)}>
          <Trash2 className="mr-1 h-4 w-4" />
          {t("settings.danger_zone.uninstall")}
        </Button>
      </div>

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
                  <Button variant="danger" disabled={removing} onClick={() => void uninstall()} data-testid="settings-uninstall-confirm">
                    {removing && <Loader2 className="mr-1 h-4 w-4 animate-spin" />}
                    {t("settings.danger_zone.uninstall")}
                  </Button>
                </div>
              </>
            )}
          </div>
        </DialogContent>
      </Dialog>
    </>
  );
}
