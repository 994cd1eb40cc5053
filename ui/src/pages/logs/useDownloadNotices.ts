// The notices of the logs page's exports. The window saves a download into the
// user's download folder (as "name (1).txt" when the name is taken) and then
// tells what became of it: the notice names the file written, or says that the
// save failed.
import { useCallback, useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { isDesktopShell, listen } from "@/lib/bridge";
import { toast } from "@/stores/toast-store";

/** The window's event when a download has ended: the file it wrote, or why it failed. */
const DOWNLOAD_EVENT = "download-finished";
interface DownloadOutcome {
  /** The name the page offered. */
  name: string;
  path?: string;
  error?: string;
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export function useDownloadNotices() {
  const { t } = useTranslation();
  const pending = useRef<string[]>([]);
  const listening = useRef<Promise<unknown>>(Promise.resolve());
  useEffect(() => {
    if (!isDesktopShell()) return;
    let stop: (() => void) | undefined;
    let left = false;
    const ready = listen<DownloadOutcome>(DOWNLOAD_EVENT, ({ payload }) => {
      const i = pending.current.indexOf(payload.name);
      if (i < 0) return;
      pending.current.splice(i, 1);
      if (payload.path !== undefined) {
        toast.success(t("logs.exported", { name: fileName(payload.path) }));
      } else {
        toast.error(t("logs.export_failed", { error: payload.error ?? "" }));
      }
    })
      .then((unlisten) => {
        if (left) unlisten();
        else stop = unlisten;
      })
      .catch((error) => console.error("Failed to listen for finished downloads:", error));
    listening.current = ready;
    return () => {
      left = true;
      stop?.();
    };
  }, [t]);

  /** A download of that name is about to be offered: its end gets a notice (once the listener is in place). */
  const expectDownload = useCallback(async (name: string) => {
    await listening.current;
    pending.current.push(name);
  }, []);

  return { expectDownload };
}
