// A configured provider: its address and key, its models with the primary one
// marked, and its edit and removal.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown, Loader2 } from "lucide-react";
import { errorText } from "@/lib/errors";
import { toast } from "@/stores/toast-store";
import { Badge } from "@/components/ui/badge";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import { matchingPreset, type ConfiguredProvider, type OfficialProvider } from "./models";

export function ProviderCard({
  provider,
  presets,
  primaryModel,
  onSetPrimary,
  onDelete,
  onReload,
  onEdit,
}: {
  provider: ConfiguredProvider;
  presets: OfficialProvider[];
  primaryModel: string | null;
  onSetPrimary: (fullId: string) => void;
  onDelete: (providerName: string) => Promise<void>;
  onReload: () => Promise<void>;
  onEdit: () => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const preset = matchingPreset(provider.name, presets);
  const customUrl = !!preset?.default_base_url && provider.base_url !== preset.default_base_url;
  const holdsPrimary = !!primaryModel && primaryModel.startsWith(`${provider.name}/`);
  const remove = async () => {
    setDeleting(true);
    try {
      await onDelete(provider.name);
      setConfirming(false);
      await onReload();
      toast.success(t("common.success"));
    } catch (e) {
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    } finally {
      setDeleting(false);
    }
  };
  return (
    <div className="rounded-2xl border border-slate-200 p-4 dark:border-slate-700" data-provider={provider.name}>
      <button type="button" className="flex w-full min-w-0 items-center gap-3 text-left" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <GlyphIcon glyph={preset?.icon ?? "🔌"} size={26} />
        <span className="min-w-0 flex-1">
          <span className="flex flex-wrap items-center gap-2 font-bold">
            <span className="break-all">{provider.name}</span>
            {provider.has_api_key && (
              <Badge className="whitespace-nowrap border-emerald-200 text-emerald-700 dark:border-emerald-500/40 dark:text-emerald-300">
                {t("ai_config.card.key_ready")}
              </Badge>
            )}
            {customUrl && (
              <Badge className="whitespace-nowrap border-amber-200 text-amber-700 dark:border-amber-500/40 dark:text-amber-300">
                {t("ai_config.card.custom_url")}
              </Badge>
            )}
          </span>
          <span className="block truncate text-xs text-slate-600 dark:text-slate-300">{provider.base_url}</span>
        </span>
        <span className="shrink-0 whitespace-nowrap text-xs text-slate-600 dark:text-slate-300">
          {t("ai_config.card.models_count", { count: provider.models.length })}
        </span>
        <ChevronDown size={16} className={cn("transition-transform", open && "rotate-180")} />
      </button>
      {open && (
        <div className="mt-3 space-y-3">
          {provider.api_key_masked !== null && (
            <p className="text-xs">
              {t("ai_config.card.auth_token")}: <code data-testid="masked-key">{provider.api_key_masked}</code>
            </p>
          )}
          <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
            {provider.models.map((m) => (
              <div
                key={m.full_id}
                className={cn("min-w-0 rounded-xl border p-2 text-xs", m.is_primary ? "border-orange-500" : "border-slate-200 dark:border-slate-700")}
              >
                <b>{m.name}</b>
                <p className="break-all text-slate-600 dark:text-slate-300">{m.full_id}</p>
                {m.is_primary ? (
                  <span className="text-orange-700 dark:text-orange-300">{t("ai_config.card.primary_label")}</span>
                ) : (
                  <KitButton
                    variant="ghost"
                    size="sm"
                    className={buttonVariants({ variant: "ghost", size: "sm" })}
                    data-set-primary={m.full_id}
                    onClick={() => onSetPrimary(m.full_id)}
                  >
                    {t("ai_config.card.set_primary")}
                  </KitButton>
                )}
              </div>
            ))}
          </div>
          <div className="flex gap-2">
            <KitButton
              variant="outline"
              size="sm"
              className={buttonVariants({ variant: "outline", size: "sm" })}
              data-edit-provider={provider.name}
              onClick={onEdit}
            >
              {t("ai_config.card.edit_config")}
            </KitButton>
            <KitButton
              variant="destructive"
              size="sm"
              className={buttonVariants({ variant: "danger", size: "sm" })}
              data-delete-provider={provider.name}
              onClick={() => setConfirming((c) => !c)}
            >
              {t("ai_config.card.delete")}
            </KitButton>
          </div>
          {confirming && (
            <div
              data-testid="provider-delete-confirm"
              className="flex flex-wrap items-center gap-2 rounded-xl bg-rose-50 p-2 text-xs text-rose-800 dark:bg-rose-500/10 dark:text-rose-200"
            >
              <span className="min-w-0 flex-1">
                {t("ai_config.card.confirm_delete")}
                {holdsPrimary && <> {t("ai_config.card.delete_primary", { model: primaryModel })}</>}
              </span>
              <KitButton
                variant="destructive"
                size="sm"
                className={buttonVariants({ variant: "danger", size: "sm" })}
                onClick={() => void remove()}
                disabled={deleting}
              >
                {deleting && <Loader2 className="animate-spin" aria-hidden="true" />}
                {t("ai_config.card.delete_confirm_btn")}
              </KitButton>
              <KitButton variant="ghost" size="sm" className={buttonVariants({ variant: "ghost", size: "sm" })} onClick={() => setConfirming(false)}>
                {t("common.cancel")}
              </KitButton>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
