// The budget settings dialog: limits, alert thresholds, switches and the model
// strategy. A failed save keeps it open with the error.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { FoldedLog } from "@/components/ui/callout";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import type { BudgetConfig } from "@/lib/commands";
import { joinList, type TextKey } from "@/i18n";
import { errorText } from "@/lib/errors";
import { DEFAULT_BUDGET } from "./useCostData";

/** The label of each stored setting, by its key in budget.json. */
const LABELS: Record<string, TextKey> = {
  dailyLimit: "cost.config.daily_limit",
  weeklyLimit: "cost.config.weekly_limit",
  monthlyLimit: "cost.config.monthly_limit",
  warningThreshold: "cost.config.warning_threshold",
  criticalThreshold: "cost.config.critical_threshold",
  enableAlerts: "cost.config.enable_alerts",
  autoOptimize: "cost.config.auto_model",
  preferredModels: "cost.config.strategy_title",
  "preferredModels.primary": "cost.config.primary_model",
  "preferredModels.fallback": "cost.config.fallback_model",
  "preferredModels.costThreshold": "cost.config.switch_threshold",
};

/** The settings budget.json holds at its top. */
const STORED_KEYS = ["dailyLimit", "weeklyLimit", "monthlyLimit", "warningThreshold", "criticalThreshold", "enableAlerts", "autoOptimize", "preferredModels"];

/** Why budget.json could not be written, from the system's words in the refusal. */
function saveCause(text: string): "folder" | "denied" | "missing" | "other" {
  if (/Is a directory|os error 21\b/.test(text)) return "folder";
  if (/Permission denied|os error 13\b/.test(text)) return "denied";
  if (/No such file or directory|os error 2\b/.test(text)) return "missing";
  return "other";
}

const PRIMARY_MODELS = ["gpt-4o", "gpt-4-turbo", "claude-3.5-sonnet"];
const FALLBACK_MODELS = ["gpt-4o-mini", "gpt-3.5-turbo", "claude-3-haiku"];

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  config: BudgetConfig | null;
  onSave: (config: BudgetConfig) => Promise<void>;
}

const field =
  "h-10 w-full rounded-xl border border-slate-200 bg-white px-3 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:[color-scheme:dark]";
const labelText = "flex flex-col gap-1 text-xs font-medium text-slate-700 dark:text-slate-200";

export function BudgetConfigDialog({ open, onOpenChange, config, onSave }: Props) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<BudgetConfig>(DEFAULT_BUDGET);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  // After a failed save the focus stays in the dialog, on its save button.
  useEffect(() => {
    if (error !== null) saveButton.current?.focus();
  }, [error]);
  // What each number field shows while it is edited: an emptied field stays
  // empty (and counts 0) instead of showing a 0 that typing then extends.
  const [texts, setTexts] = useState<Partial<Record<string, string>>>({});

  useEffect(() => {
    if (config) setDraft(config);
    setTexts({});
    setError(null);
  }, [config, open]);

  const set = <K extends keyof BudgetConfig>(key: K, value: BudgetConfig[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const setModels = (patch: Partial<BudgetConfig["preferredModels"]>) =>
    setDraft((d) => ({ ...d, preferredModels: { ...d.preferredModels, ...patch } }));

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await onSave(draft);
      onOpenChange(false);
    } catch (e) {
      console.error("Failed to save budget config:", e);
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const numberText = (key: string, value: number) => texts[key] ?? String(value);
  const editNumber = (key: string, text: string, store: (n: number) => void) => {
    setTexts((all) => ({ ...all, [key]: text }));
    const n = Number(text);
    store(text.trim() === "" || !Number.isFinite(n) ? 0 : n);
  };

  const limit = (key: "dailyLimit" | "weeklyLimit" | "monthlyLimit", label: string) => (
    <label className={labelText}>
      {label}
      <input
        type="number"
        min={0}
        step={0.01}
        className={field}
        data-testid={`budget-${key}`}
        value={numberText(key, draft[key])}
        onChange={(e) => editNumber(key, e.target.value, (n) => set(key, n))}
      />
    </label>
  );

  const threshold = (key: "warningThreshold" | "criticalThreshold", label: string) => (
    <label className={labelText}>
      <span className="flex justify-between">
        {label}
        <span className="font-mono">{draft[key]}%</span>
      </span>
      <input type="range" min={0} max={100} step={1} value={draft[key]} onChange={(e) => set(key, Number(e.target.value))} />
    </label>
  );

  const toggle = (key: "enableAlerts" | "autoOptimize", label: string, desc: string) => (
    <label className="flex items-center justify-between gap-4 rounded-2xl bg-slate-50 p-3 text-slate-800 dark:bg-slate-800 dark:text-slate-100">
      <span className="flex flex-col">
        <span className="text-sm font-semibold">{label}</span>
        <span className="text-xs font-normal normal-case tracking-normal text-slate-600 dark:text-slate-300">{desc}</span>
      </span>
      <input type="checkbox" role="switch" checked={draft[key]} onChange={(e) => set(key, e.target.checked)} />
    </label>
  );

  const ignored = config?.ignored ?? [];
  // Nothing of the file could be read: say so once rather than name every setting.
  const unreadable = STORED_KEYS.every((k) => ignored.some((i) => i === k || i.startsWith(`${k}.`)));
  const ignoredText = unreadable
      ? t("cost.config.unreadable_all")
      : t("cost.config.ignored", { keys: joinList(t, ignored.map((k) => (LABELS[k] ? t(LABELS[k]) : k))) });
  return (
    <Dialog open={open} onOpenChange={(o) => !saving && onOpenChange(o)}>
      <DialogContent data-testid="budget-dialog" aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{t("cost.config.title")}</DialogTitle>
          <DialogDescription>{t("cost.config.desc")}</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-5 overflow-y-auto px-8 pb-4">
          {ignored.length > 0 && (
            <p className="rounded-xl bg-amber-50 p-3 text-xs text-amber-700" data-testid="budget-ignored">
              {ignoredText}
            </p>
          )}
          <section className="flex flex-col gap-3">
            <h4 className="flex items-center gap-2 text-sm font-semibold text-slate-800 dark:text-slate-100">
              {t("cost.config.limits")}
              <span className="rounded-full bg-orange-50 px-2 text-[10px] text-orange-700">{t("cost.config.currency")}</span>
            </h4>
            <div className="grid grid-cols-[repeat(auto-fit,minmax(8rem,1fr))] gap-3">
              {limit("dailyLimit", t("cost.config.daily_limit"))}
              {limit("weeklyLimit", t("cost.config.weekly_limit"))}
              {limit("monthlyLimit", t("cost.config.monthly_limit"))}
            </div>
          </section>
          <section className="flex flex-col gap-3">
            <h4 className="text-sm font-semibold text-slate-800 dark:text-slate-100">{t("cost.config.thresholds")}</h4>
            {threshold("warningThreshold", t("cost.config.warning_threshold"))}
            {threshold("criticalThreshold", t("cost.config.critical_threshold"))}
          </section>
          <section className="flex flex-col gap-3">
            <h4 className="text-sm font-semibold text-slate-800 dark:text-slate-100">{t("cost.config.auto_optimize")}</h4>
            {toggle("enableAlerts", t("cost.config.enable_alerts"), t("cost.config.enable_alerts_desc"))}
            {toggle("autoOptimize", t("cost.config.auto_model"), t("cost.config.auto_model_desc"))}
          </section>
          {draft.autoOptimize && (
            <section className="flex flex-col gap-3">
              <h4 className="text-sm font-semibold text-slate-800 dark:text-slate-100">{t("cost.config.strategy_title")}</h4>
              <label className={labelText}>
                {t("cost.config.primary_model")}
                <select className={field} value={draft.preferredModels.primary} onChange={(e) => setModels({ primary: e.target.value })}>
                  {PRIMARY_MODELS.map((m) => (
                    <option key={m}>{m}</option>
                  ))}
                </select>
              </label>
              <label className={labelText}>
                {t("cost.config.fallback_model")}
                <select className={field} value={draft.preferredModels.fallback} onChange={(e) => setModels({ fallback: e.target.value })}>
                  {FALLBACK_MODELS.map((m) => (
                    <option key={m}>{m}</option>
                  ))}
                </select>
              </label>
              <label className={labelText}>
                {t("cost.config.switch_threshold")}
                <input
                  type="number"
                  min={0}
                  step={0.01}
                  className={field}
                  value={numberText("costThreshold", draft.preferredModels.costThreshold)}
                  onChange={(e) => editNumber("costThreshold", e.target.value, (n) => setModels({ costThreshold: n }))}
                />
              </label>
            </section>
          )}
          {error !== null && (
            <div role="alert" className="space-y-2 rounded-xl bg-rose-50 p-3 text-sm text-rose-700 dark:bg-rose-500/10 dark:text-rose-200" data-testid="budget-error">
              <p>
                {t("cost.toasts.budget_save_failed")}: {t(`cost.config.save_cause_${saveCause(error)}`)}
              </p>
              <FoldedLog log={{ text: error, summary: t("cost.config.save_details"), testId: "budget-error-details" }} />
            </div>
          )}
        </div>
        <DialogFooter>
          <Button variant="ghost" disabled={saving} onClick={() => onOpenChange(false)}>
            {t("cost.config.cancel")}
          </Button>
          <Button ref={saveButton} data-testid="budget-save" loading={saving} loadingText={t("cost.config.saving")} disabled={saving} onClick={() => void save()}>
            {t("cost.config.save")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
