// The settings page's tools beside its document: the configuration file's
// export, import and validation; the check for a newer manager; the removal
// of OpenClaw. The cards draw what these hooks hold.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "@/lib/errors";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { ImportPreview } from "@/lib/commands";
import { refreshEnvironment } from "@/stores/environment";
import { toast } from "@/stores/toast-store";
import { useUiStore } from "@/stores/ui-store";
import type { Outcome } from "./ResultBox";

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

/** An import under way: its file, then what it would take away, then its result. */
export interface PendingImport {
  path: string;
  preview: ImportPreview;
  running: boolean;
  backup?: string | null;
  error?: string;
}

/** The configuration file: its export, its import (checked, confirmed, the former document kept as a backup) and its validation by OpenClaw. */
export function useConfigFile() {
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

  return { pendingImport, checkingImport, validation, validating, validate, exportConfig, importConfig, confirmImport, closeImport };
}

/** The check for a newer manager; a version found becomes the update the frame's card offers. */
export function useAppUpdateCheck() {
  const { t } = useTranslation();
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [checked, setChecked] = useState(false);
  /** The version a check found, none when the running one is the newest. */
  const [latest, setLatest] = useState<string | null>(null);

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

  return { updateError, setUpdateError, checking, checked, latest, checkUpdate };
}

/**
 * The removal of OpenClaw. Whatever it answered, the environment is checked
 * again afterwards, so that the dashboard offers the setup again once the
 * command line is gone.
 */
/** The first sentence of a removal's success message: what it says up to its first "！" or line end. */
export function saidOnce(message: string): string {
  const end = message.search(/！|\n/);
  return end < 0 ? message : message.slice(0, end + (message[end] === "！" ? 1 : 0)).trim();
}

export function useOpenClawRemoval() {
  const [removal, setRemoval] = useState<Outcome | null>(null);
  const [removing, setRemoving] = useState(false);

  const uninstall = async () => {
    setRemoving(true);
    try {
      if (!isDesktopShell()) {
        setRemoval({ success: true, message: "模拟卸载成功" });
      } else {
        const r = await invoke("uninstall_openclaw");
        // A success is said once: the back end adds the removal script's
        // lines ("卸载 OpenClaw... OpenClaw 已成功卸载"), which repeat it.
        setRemoval({ success: r.success, message: r.success ? saidOnce(r.message) : r.message });
      }
    } catch (e) {
      setRemoval({ success: false, message: errorText(e) });
    } finally {
      setRemoving(false);
    }
    await refreshEnvironment();
  };

  return { removal, removing, uninstall };
}
