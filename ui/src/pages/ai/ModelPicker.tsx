// The models a provider enables: the preset's suggestions to pick and
// models of the user's own, added by id.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { X } from "lucide-react";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import type { OfficialProvider } from "./models";
import { field } from "./provider-styles";

interface Props {
  preset: OfficialProvider | undefined;
  selected: string[];
  /** The selected models that are not among the preset's suggestions. */
  chips: string[];
  onToggle: (id: string) => void;
  onAdd: (id: string) => void;
}

export function ModelPicker({ preset, selected, chips, onToggle, onAdd }: Props) {
  const { t } = useTranslation();
  const [customModel, setCustomModel] = useState("");
  const addCustom = () => {
    onAdd(customModel.trim());
    setCustomModel("");
  };
  return (
    <div className="sm:col-span-2">
      <h3 className="flex items-center gap-2 text-sm font-bold text-slate-800 dark:text-slate-100">
        {t("ai_config.dialog.enable_models")}
        <Badge className="border-orange-200 text-orange-700 dark:text-orange-300">
          {t("ai_config.dialog.selected_count", { count: selected.length })}
        </Badge>
      </h3>
      {preset && (
        <div className="mt-2 grid grid-cols-1 gap-2 sm:grid-cols-2">
          {preset.suggested_models.map((m) => (
            <button
              key={m.id}
              type="button"
              data-model={m.id}
              aria-pressed={selected.includes(m.id)}
              className={cn(
                "min-w-0 rounded-xl border p-2 text-left text-xs text-slate-800 dark:text-slate-100",
                selected.includes(m.id) ? "border-orange-500 bg-orange-50 dark:bg-orange-500/10" : "border-slate-200 dark:border-slate-700",
              )}
              onClick={() => onToggle(m.id)}
            >
              <b>{m.name}</b> <span className="break-all text-slate-600 dark:text-slate-300">{m.id}</span>
            </button>
          ))}
        </div>
      )}
      <div className="mt-2 flex gap-2">
        <input
          className={field}
          name="customModel"
          placeholder={t("ai_config.dialog.add_custom_model")}
          value={customModel}
          onChange={(e) => setCustomModel(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") addCustom();
          }}
        />
        <KitButton
          variant="outline"
          size="sm"
          className={cn(buttonVariants({ variant: "outline", size: "sm" }), "shrink-0 whitespace-nowrap")}
          disabled={customModel === ""}
          onClick={addCustom}
        >
          {t("ai_config.dialog.add_button")}
        </KitButton>
      </div>
      <div className="mt-2 flex flex-wrap gap-1">
        {chips.map((id) => (
          <span
            key={id}
            className="flex items-center gap-1 rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-800 dark:bg-slate-800 dark:text-slate-100"
          >
            {id}
            <button type="button" aria-label={t("ai_config.dialog.remove_model", { id })} onClick={() => onToggle(id)}>
              <X size={12} />
            </button>
          </span>
        ))}
      </div>
      {preset?.docs_url && (
        <a className="mt-2 block text-xs text-orange-700 dark:text-orange-300" href={preset.docs_url} target="_blank" rel="noreferrer">
          {t("ai_config.dialog.how_to_get_key", { name: preset.name })}
        </a>
      )}
    </div>
  );
}
