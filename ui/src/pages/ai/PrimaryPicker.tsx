import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle } from "lucide-react";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";

/** The notice shown when the primary model is gone or unset, with a choice of the offered models. */
export function PrimaryPicker({ gone, models, onPick }: { gone: string | null; models: string[]; onPick: (id: string) => void }) {
  const { t } = useTranslation();
  const [choice, setChoice] = useState(models[0] ?? "");
  const value = models.includes(choice) ? choice : (models[0] ?? "");
  return (
    <section
      data-testid="primary-picker"
      role="status"
      className="flex flex-wrap items-center gap-3 rounded-2xl border border-amber-300 bg-amber-50 p-4 text-sm text-amber-900 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-100"
    >
      <AlertTriangle size={18} className="shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1">
        {gone ? t("ai_config.primary_gone", { model: gone }) : t("ai_config.primary_needed")}
      </span>
      <select
        aria-label={t("ai_config.pick_primary")}
        className="min-w-0 max-w-full rounded-xl border border-amber-300 bg-white px-3 py-2 text-sm text-slate-900 dark:border-amber-500/40 dark:bg-slate-800 dark:text-slate-100"
        value={value}
        onChange={(e) => setChoice(e.target.value)}
      >
        {models.map((m) => (
          <option key={m} value={m}>
            {m}
          </option>
        ))}
      </select>
      <KitButton
        size="sm"
        className={cn(buttonVariants({ size: "sm" }), "whitespace-nowrap")}
        data-testid="primary-pick"
        disabled={value === ""}
        onClick={() => onPick(value)}
      >
        {t("ai_config.card.set_primary")}
      </KitButton>
    </section>
  );
}
