import { AnimatePresence, m } from "framer-motion";
import { Cpu, Download, Loader2, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useUiStore } from "@/stores/ui-store";
import { runCoreUpdate } from "./core-update";

/** "openclaw 2026.3.1" → "OpenClaw v2026.3.1"; a bare version gains a leading "v". */
export function displayCoreVersion(current: string): string {
  return /openclaw/i.test(current) ? current.replace(/openclaw\s*v?/i, "OpenClaw v") : `v${current}`;
}

/**
 * The agent core's update, a band between the header and the page: it takes
 * its own room, so it covers no control of either.
 */
export function CoreUpdateBanner() {
  const { t } = useTranslation();
  const updateInfo = useUiStore((s) => s.updateInfo);
  const show = useUiStore((s) => s.showUpdateBanner);
  const updating = useUiStore((s) => s.updating);
  const updateResult = useUiStore((s) => s.updateResult);
  const visible = show && updateInfo?.type === "core";

  const close = () => {
    const ui = useUiStore.getState();
    ui.setShowUpdateBanner(false);
    ui.setUpdateResult(null);
  };

  return (
    <AnimatePresence>
      {visible && updateInfo && (
        <m.div
          key="core-update"
          initial={{ height: 0, opacity: 0 }}
          animate={{ height: "auto", opacity: 1 }}
          exit={{ height: 0, opacity: 0 }}
          className="shrink-0 overflow-hidden"
        >
          <div
            data-testid="core-update-banner"
            className="mx-6 mt-4 overflow-hidden rounded-2xl bg-[#f97316] text-white shadow-sm"
          >
            <div className="flex items-center gap-3 px-4 py-3">
              <Cpu size={22} className="shrink-0" aria-hidden="true" />
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-bold">
                  {t("common.update_found", { type: "OpenClaw", version: updateInfo.latest_version })}
                </p>
                <p className="truncate text-xs opacity-80">
                  {displayCoreVersion(updateInfo.current_version)} → v{updateInfo.latest_version}
                </p>
              </div>
              {updateResult ? (
                <p className="max-w-[45%] truncate text-xs font-bold" title={updateResult.message}>
                  {updateResult.message}
                </p>
              ) : (
                <button
                  type="button"
                  disabled={updating}
                  onClick={() => void runCoreUpdate()}
                  className="flex shrink-0 items-center gap-1.5 rounded-xl bg-white px-3 py-1.5 text-xs font-bold text-orange-700 disabled:opacity-70"
                >
                  {updating ? (
                    <Loader2 size={14} className="animate-spin" aria-hidden="true" />
                  ) : (
                    <Download size={14} aria-hidden="true" />
                  )}
                  {updating ? t("common.installing") : t("common.update_now")}
                </button>
              )}
              <button
                type="button"
                aria-label={t("common.close")}
                onClick={close}
                className="shrink-0 rounded-lg p-1 hover:bg-white/20"
              >
                <X size={16} aria-hidden="true" />
              </button>
            </div>
            {updating && (
              <div className="relative h-1 overflow-hidden bg-white/20">
                <div className="absolute inset-y-0 w-1/3 animate-shimmer bg-white/70" />
              </div>
            )}
          </div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
