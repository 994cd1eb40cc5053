// The settings page's document: openclaw.json as loaded, the form edited from it,
// and the one save of what changed; the manager's own version beside it.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "@/lib/errors";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { JsonValue } from "@/lib/commands";
import { toast } from "@/stores/toast-store";
import { changedMembers, formFromDocument, type SettingsForm } from "./document-settings";
import { readRefusal, type SaveRefusal } from "./save-refusal";

export function useSettingsDocument() {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [version, setVersion] = useState("0.0.0");
  const [doc, setDoc] = useState<JsonValue | null>(null);
  const [docError, setDocError] = useState<string | null>(null);
  const [form, setForm] = useState<SettingsForm>(() => formFromDocument(null));
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [saveError, setSaveError] = useState<SaveRefusal | null>(null);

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
    let active = true;
    void (async () => {
      try {
        const running = await invoke("get_app_version");
        if (active) setVersion(running);
      } catch {
        /* the version stays 0.0.0 */
      }
      await loadDocument();
      if (active) setLoading(false);
    })();
    return () => {
      active = false;
    };
  }, [loadDocument]);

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
      setSaveError(readRefusal(errorText(e)));
      toast.error(t("settings.config.save_failed"));
    } finally {
      setSaving(false);
    }
  };

  return { loading, version, doc, docError, form, setForm, saving, saved, saveError, dirty, save };
}
