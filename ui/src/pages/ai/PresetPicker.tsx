// The provider dialog's first step: a preset provider or a custom one.
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import type { OfficialProvider } from "./models";
import { hint } from "./provider-styles";

interface Props {
  officialProviders: OfficialProvider[];
  onChoose: (preset: OfficialProvider | undefined) => void;
}

export function PresetPicker({ officialProviders, onChoose }: Props) {
  const { t } = useTranslation();
  return (
    <div>
      <h3 className="mb-2 text-sm font-bold text-slate-800 dark:text-slate-100">{t("ai_config.dialog.official_config")}</h3>
      <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
        {officialProviders.map((p) => (
          <button
            key={p.id}
            type="button"
            data-preset={p.id}
            className="flex min-w-0 items-center gap-3 rounded-xl border border-slate-200 p-3 text-left hover:border-orange-500 dark:border-slate-700"
            onClick={() => onChoose(p)}
          >
            <GlyphIcon glyph={p.icon} />
            <span className="min-w-0 flex-1 truncate text-sm font-bold text-slate-800 dark:text-slate-100">{p.name}</span>
            <span className={cn(hint, "shrink-0 whitespace-nowrap")}>
              {t("ai_config.dialog.models_count", { count: p.suggested_models.length })}
            </span>
          </button>
        ))}
      </div>
      <button
        type="button"
        data-preset="custom"
        className="mt-3 w-full rounded-xl border border-dashed border-slate-300 p-3 text-left dark:border-slate-600"
        onClick={() => onChoose(undefined)}
      >
        <b className="text-sm text-slate-800 dark:text-slate-100">{t("ai_config.dialog.custom_config")}</b>
        <p className={hint}>{t("ai_config.dialog.custom_desc")}</p>
      </button>
    </div>
  );
}
