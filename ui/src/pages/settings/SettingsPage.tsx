// The settings page: the agent's settings as openclaw.json holds them, edited
// in seven cards behind one save (one validated change of the document), the
// configuration's export, import (checked, confirmed, the former document kept
// as a backup) and validation, the manager's version and update, and the
// removal of OpenClaw.
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { CheckCircle2, Loader2, Save, XCircle } from "lucide-react";
import { Button } from "@/components/ui/button";
import { FoldedLog } from "@/components/ui/callout";
import { cn } from "@/components/ui/cn";
import { ConfigFileCard } from "./ConfigFileCard";
import { DangerZoneCard } from "./DangerZoneCard";
import { SETTINGS_CARDS } from "./document-settings";
import { card } from "./ResultBox";
import type { RefusedField } from "./save-refusal";
import { SettingFieldRow } from "./SettingFields";
import { UpdaterCard } from "./UpdaterCard";
import { useSettingsDocument } from "./useSettingsDocument";

export default function SettingsPage() {
  const { t } = useTranslation();
  const { loading, version, doc, docError, form, setForm, saving, saved, saveError, dirty, save } = useSettingsDocument();
  const saveButton = useRef<HTMLButtonElement>(null);
  // After a refused save the focus stays in the form: on the first field
  // named, or on the save button.
  useEffect(() => {
    if (!saveError) return;
    const first = saveError.fields[0];
    const target = first ? document.getElementById(`setting-${first.field.id}`) : saveButton.current;
    target?.focus();
  }, [saveError]);
  const invalid = new Set(saveError?.fields.map((f) => f.field.id));
  const ruleText = ({ field, rule }: RefusedField) =>
    t(`settings.document.refused_${rule.kind}`, { label: t(field.label), value: "value" in rule ? rule.value : "" });

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center">
        <Loader2 className="h-6 w-6 animate-spin text-brand-500" />
      </div>
    );
  }

  return (
    <div className="mx-auto max-w-6xl space-y-5 p-6" data-testid="settings-page">
      <ConfigFileCard />

      {/* The save bar stays in view, one row high, at the very top of the scrolling area
          (over its padding), on a band of the page's colour so that nothing shows through. */}
      <div className="sticky -top-6 z-10 -mx-1 bg-slate-50 px-1 py-1 dark:bg-slate-950" data-testid="settings-save-bar">
        <div className="flex items-center justify-between gap-3 rounded-2xl border border-slate-200 bg-white px-4 py-2 shadow-sm dark:border-slate-800 dark:bg-slate-900">
          <p className="line-clamp-2 min-w-0 flex-1 text-xs text-slate-600 dark:text-slate-300">{t("settings.document.source")}</p>
          <Button ref={saveButton} data-testid="settings-save" size="sm" className="shrink-0 whitespace-nowrap" disabled={saving || saved || !dirty} onClick={() => void save()}>
            {saving ? <Loader2 className="h-4 w-4 animate-spin" /> : saved ? <CheckCircle2 className="h-4 w-4" /> : <Save className="h-4 w-4" />}
            {saving ? t("settings.document.saving") : saved ? t("settings.danger_zone.saved") : t("settings.danger_zone.save_config")}
          </Button>
        </div>
      </div>
      {saveError && (
        <div data-testid="settings-save-error" id="settings-save-error" data-notice-avoid="" className="flex items-start gap-2 whitespace-pre-wrap break-words rounded-lg bg-rose-50 p-3 text-sm text-rose-800 dark:bg-rose-900/30 dark:text-rose-200">
          <XCircle className="mt-0.5 h-4 w-4 shrink-0" />
          <div className="min-w-0 space-y-2">
            {saveError.fields.length > 0 ? (
              <ul data-testid="settings-save-rules">
                {saveError.fields.map((f) => (
                  <li key={f.field.id}>{t("settings.config.save_failed")}: {ruleText(f)}</li>
                ))}
              </ul>
            ) : (
              <p>{t("settings.config.save_failed")}: {saveError.tool}</p>
            )}
            {saveError.fields.length > 0 && (
              <FoldedLog log={{ text: saveError.tool, summary: t("settings.document.refused_check"), testId: "settings-save-tool" }} />
            )}
          </div>
        </div>
      )}
      {docError && (
        <div data-testid="settings-document-error" data-notice-avoid="" className="rounded-lg bg-rose-50 p-3 text-sm text-rose-800 dark:bg-rose-900/30 dark:text-rose-200">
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
                <SettingFieldRow key={f.id} field={f} card={c} form={form} stored={doc} disabled={saving || docError !== null} onChange={setForm}
                  invalid={invalid.has(f.id)} />
              ))}
            </div>
          </div>
        ))}
      </div>

      <UpdaterCard version={version} />

      <DangerZoneCard />
    </div>
  );
}
