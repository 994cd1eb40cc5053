// The provider dialog: a preset or a custom provider, its address, key,
// protocol and models.
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { joinList } from "@/i18n";
import { AlertTriangle, Loader2, Pencil, Plus } from "lucide-react";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { ApiKeyField } from "./ApiKeyField";
import { ModelPicker } from "./ModelPicker";
import { PresetPicker } from "./PresetPicker";
import type { ConfiguredProvider, OfficialProvider } from "./models";
import { field, hint, label } from "./provider-styles";
import { useProviderForm } from "./useProviderForm";

interface Props {
  officialProviders: OfficialProvider[];
  editingProvider: ConfiguredProvider | null;
  /** The providers already stored, whose names a new provider would replace. */
  configuredProviders?: ConfiguredProvider[];
  primaryModel?: string | null;
  onClose: () => void;
  onSaved: () => void;
}

export function ProviderDialog({
  officialProviders,
  editingProvider,
  configuredProviders = [],
  primaryModel = null,
  onClose,
  onSaved,
}: Props) {
  const { t } = useTranslation();
  const f = useProviderForm({ officialProviders, editingProvider, configuredProviders, primaryModel, onClose, onSaved });
  const editing = editingProvider !== null;
  const { step, name, baseUrl, apiType, selected, error, warning, conflict, saving, dropped, addressChanged, suggestedName } = f;
  // Confirming may end in a question (the name is taken, the address is not
  // the preset's) that disables or replaces the button pressed: the focus
  // moves to the question, which scrolls it into view, rather than falling to
  // the page.
  const conflictBox = useRef<HTMLDivElement>(null);
  const saveAnyway = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!conflict) return;
    conflictBox.current?.scrollIntoView?.({ block: "nearest" });
    conflictBox.current?.querySelector<HTMLElement>("button:not(:disabled)")?.focus();
  }, [conflict]);
  useEffect(() => {
    if (warning) saveAnyway.current?.focus();
  }, [warning]);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        data-testid="provider-dialog"
        className="w-[calc(100vw-2rem)] max-w-3xl"
        aria-describedby={undefined}
        onClose={onClose}
      >
        <DialogHeader className="flex-row items-start gap-3 pr-16">
          <span className="mt-1 text-orange-500">{editing ? <Pencil size={20} /> : <Plus size={20} />}</span>
          <div className="min-w-0 flex-1">
            <DialogTitle>
              {t(editing ? "ai_config.dialog.edit_title" : step === "select" ? "ai_config.dialog.add_title" : "ai_config.dialog.config_title")}
            </DialogTitle>
            <DialogDescription className="text-sm text-slate-600 dark:text-slate-300">
              {editing ? t("ai_config.dialog.edit_desc", { name: editingProvider.name }) : t("ai_config.dialog.add_desc")}
            </DialogDescription>
          </div>
        </DialogHeader>
        <div className="min-h-0 flex-1 overflow-y-auto px-8 pb-6">
          {step === "select" ? (
            <PresetPicker officialProviders={officialProviders} onChoose={f.choosePreset} />
          ) : (
            <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
              <label className={label}>
                {t("ai_config.dialog.name_label")}
                <input
                  className={field}
                  name="providerName"
                  placeholder={t("ai_config.dialog.name_placeholder")}
                  value={name}
                  readOnly={editing}
                  onChange={(e) => f.rename(e.target.value)}
                />
                {editing ? (
                  <span className={hint}>{t("ai_config.dialog.name_fixed")}</span>
                ) : (
                  addressChanged && (
                    <span className="text-xs font-normal normal-case tracking-normal text-amber-700 dark:text-amber-300" data-testid="provider-url-note">
                      {t("ai_config.dialog.custom_url_warning")}
                      <button
                        type="button"
                        data-testid="provider-suggested-name"
                        className="mx-1 font-bold underline"
                        onClick={() => f.rename(suggestedName)}
                      >
                        {suggestedName}
                      </button>
                      {t("ai_config.dialog.avoid_conflict")}
                    </span>
                  )
                )}
              </label>
              <label className={label}>
                {t("ai_config.dialog.protocol_label")}
                <select className={field} name="apiType" value={apiType} onChange={(e) => f.setApiType(e.target.value)}>
                  <option value="openai-completions">OpenAI (Chat)</option>
                  <option value="anthropic-messages">Anthropic (Messages)</option>
                </select>
              </label>
              <label className={cn(label, "sm:col-span-2")}>
                {t("ai_config.dialog.endpoint_label")}
                <input
                  className={field}
                  name="baseUrl"
                  placeholder="https://api.openai.com/v1"
                  value={baseUrl}
                  onChange={(e) => f.setBaseUrl(e.target.value)}
                />
              </label>
              <ApiKeyField value={f.apiKey} onChange={f.setApiKey} stored={editing && editingProvider.has_api_key} />
              <ModelPicker preset={f.preset} selected={selected} chips={f.chips} onToggle={f.toggle} onAdd={f.addModel} />
              {dropped && (
                <p
                  data-testid="provider-primary-dropped"
                  className="flex items-start gap-2 rounded-xl bg-amber-50 p-3 text-xs text-amber-800 sm:col-span-2 dark:bg-amber-500/10 dark:text-amber-200"
                >
                  <AlertTriangle size={14} className="mt-0.5 shrink-0" aria-hidden="true" />
                  {t("ai_config.dialog.primary_dropped", { model: dropped })}
                </p>
              )}
              {conflict && (
                <div
                  ref={conflictBox}
                  role="alert"
                  data-testid="provider-conflict"
                  className="rounded-xl border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 sm:col-span-2 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-100"
                >
                  <p>
                    {t("ai_config.dialog.name_taken", {
                      name: conflict.name,
                      count: conflict.models.length,
                      models: joinList(t, conflict.models.map((m) => m.id)),
                      url: conflict.base_url,
                    })}
                  </p>
                  <div className="mt-2 flex flex-wrap gap-2">
                    <KitButton
                      variant="outline"
                      size="sm"
                      className={buttonVariants({ variant: "outline", size: "sm" })}
                      data-testid="provider-use-free-name"
                      onClick={() => f.rename(suggestedName)}
                    >
                      {t("ai_config.dialog.use_name", { name: suggestedName })}
                    </KitButton>
                    <KitButton
                      variant="destructive"
                      size="sm"
                      className={buttonVariants({ variant: "danger", size: "sm" })}
                      data-testid="provider-replace"
                      onClick={() => void f.save(true)}
                      disabled={saving}
                    >
                      {saving && <Loader2 className="animate-spin" aria-hidden="true" />}
                      {t("ai_config.dialog.replace_existing", { name: conflict.name })}
                    </KitButton>
                  </div>
                </div>
              )}
            </div>
          )}
        </div>
        <DialogFooter className="items-center p-6 pt-4 sm:flex-row">
          {error && <span className="text-sm text-rose-700 dark:text-rose-300">{error}</span>}
          {warning && (
            <span className="text-sm text-amber-700 dark:text-amber-300" data-testid="provider-name-warning">
              {t("ai_config.dialog.confirm_name")}
            </span>
          )}
          <KitButton variant="ghost" className={cn(buttonVariants({ variant: "ghost" }), "sm:ml-auto")} onClick={onClose}>
            {t("common.cancel")}
          </KitButton>
          {step === "configure" &&
            (warning ? (
              <KitButton ref={saveAnyway} className={buttonVariants()} data-testid="provider-save-anyway" onClick={() => void f.save(true)}>
                {t("ai_config.dialog.save_anyway")}
              </KitButton>
            ) : (
              <KitButton
                className={buttonVariants()}
                data-testid="provider-save"
                disabled={(saving && !conflict) || name === "" || baseUrl === "" || selected.length === 0 || conflict !== null}
                onClick={() => void f.save(false)}
              >
                {saving && !conflict && <Loader2 className="animate-spin" aria-hidden="true" />}
                {t(editing ? "ai_config.dialog.save_change" : "ai_config.dialog.confirm_access")}
              </KitButton>
            ))}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
