// The provider dialog: a preset or a custom provider, its address, key,
// protocol and models.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Eye, EyeOff, Pencil, Plus, X } from "lucide-react";
import { invoke } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import {
  buildModels,
  droppedPrimary,
  freeProviderName,
  matchingPreset,
  type ConfiguredProvider,
  type OfficialProvider,
} from "./models";

const log = createLogger("AI");

interface Props {
  officialProviders: OfficialProvider[];
  editingProvider: ConfiguredProvider | null;
  /** The providers already stored, whose names a new provider would replace. */
  configuredProviders?: ConfiguredProvider[];
  primaryModel?: string | null;
  onClose: () => void;
  onSaved: () => void;
}

const field =
  "w-full min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 " +
  "placeholder:text-slate-500 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:placeholder:text-slate-400";
const label = "flex min-w-0 flex-col gap-1 text-sm font-medium text-slate-700 dark:text-slate-200";
const hint = "text-xs text-slate-600 dark:text-slate-300";

export function ProviderDialog({
  officialProviders,
  editingProvider,
  configuredProviders = [],
  primaryModel = null,
  onClose,
  onSaved,
}: Props) {
  const { t } = useTranslation();
  const editing = editingProvider !== null;
  const [step, setStep] = useState<"select" | "configure">(editing ? "configure" : "select");
  const [preset, setPreset] = useState<OfficialProvider | undefined>(
    editing ? matchingPreset(editingProvider.name, officialProviders) : undefined,
  );
  const [name, setName] = useState(editingProvider?.name ?? "");
  const [baseUrl, setBaseUrl] = useState(editingProvider?.base_url ?? "");
  const [apiKey, setApiKey] = useState("");
  const [showKey, setShowKey] = useState(false);
  const [apiType, setApiType] = useState(editingProvider?.models[0]?.api_type ?? "openai-completions");
  const [selected, setSelected] = useState<string[]>(editingProvider?.models.map((m) => m.id) ?? []);
  const [customModel, setCustomModel] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [warning, setWarning] = useState(false);
  // The stored provider that saving a new one under its name would replace,
  // once the user was asked.
  const [conflict, setConflict] = useState<ConfiguredProvider | null>(null);
  const [saving, setSaving] = useState(false);

  const takenNames = configuredProviders.map((p) => p.name);
  const existing = editing ? undefined : configuredProviders.find((p) => p.name === name);
  const dropped = editing || existing ? droppedPrimary(primaryModel, name, selected) : null;

  const choosePreset = (p: OfficialProvider | undefined) => {
    setPreset(p);
    setName(p?.id ?? "");
    setBaseUrl(p?.default_base_url ?? "");
    setApiType(p?.api_type ?? "openai-completions");
    const recommended = p?.suggested_models.filter((m) => m.recommended).map((m) => m.id) ?? [];
    setSelected(recommended.length > 0 ? recommended : p && p.suggested_models.length > 0 ? [p.suggested_models[0].id] : []);
    setError(null);
    setWarning(false);
    setConflict(null);
    setStep("configure");
  };
  const rename = (value: string) => {
    setName(value);
    setError(null);
    setConflict(null);
  };
  const toggle = (id: string) => {
    setSelected((s) => (s.includes(id) ? s.filter((x) => x !== id) : [...s, id]));
    setError(null);
  };
  const addCustom = () => {
    const id = customModel.trim();
    if (id !== "" && !selected.includes(id)) setSelected((s) => [...s, id]);
    setCustomModel("");
  };
  const namedPreset = officialProviders.find((p) => p.id === name);
  const addressChanged = !!namedPreset?.default_base_url && baseUrl !== namedPreset.default_base_url;
  const suggestedName = freeProviderName(preset?.id ?? (name || "provider"), takenNames);

  const save = async (force: boolean) => {
    setError(null);
    if (name === "" || baseUrl === "" || selected.length === 0) {
      setError(t("ai_config.dialog.incomplete"));
      return;
    }
    if (existing && !force) {
      setConflict(existing);
      return;
    }
    if (addressChanged && !force) {
      setWarning(true);
      return;
    }
    setSaving(true);
    setWarning(false);
    try {
      await invoke("save_provider", {
        providerName: name,
        baseUrl,
        apiKey: apiKey === "" ? null : apiKey,
        apiType,
        models: buildModels(selected, apiType, preset, editingProvider ?? existing ?? null),
      });
      log.info(`✓ Provider ${name} 已${editing ? "更新" : "保存"}`);
      onSaved();
      onClose();
    } catch (e) {
      log.error("保存 Provider 失败", e);
      setError(t("ai_config.dialog.save_failed", { error: e instanceof Error ? e.message : String(e) }));
    } finally {
      setSaving(false);
    }
  };

  const chips = selected.filter((id) => !preset?.suggested_models.some((m) => m.id === id));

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
            <div>
              <h3 className="mb-2 text-sm font-bold text-slate-800 dark:text-slate-100">{t("ai_config.dialog.official_config")}</h3>
              <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
                {officialProviders.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    data-preset={p.id}
                    className="flex min-w-0 items-center gap-3 rounded-xl border border-slate-200 p-3 text-left hover:border-orange-500 dark:border-slate-700"
                    onClick={() => choosePreset(p)}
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
                onClick={() => choosePreset(undefined)}
              >
                <b className="text-sm text-slate-800 dark:text-slate-100">{t("ai_config.dialog.custom_config")}</b>
                <p className={hint}>{t("ai_config.dialog.custom_desc")}</p>
              </button>
            </div>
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
                  onChange={(e) => rename(e.target.value)}
                />
                {editing ? (
                  <span className={hint}>{t("ai_config.dialog.name_fixed")}</span>
                ) : (
                  addressChanged && (
                    <span className="text-xs text-amber-700 dark:text-amber-300" data-testid="provider-url-note">
                      {t("ai_config.dialog.custom_url_warning")}
                      <button
                        type="button"
                        data-testid="provider-suggested-name"
                        className="mx-1 font-bold underline"
                        onClick={() => rename(suggestedName)}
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
                <select className={field} name="apiType" value={apiType} onChange={(e) => setApiType(e.target.value)}>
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
                  onChange={(e) => {
                    setBaseUrl(e.target.value);
                    setError(null);
                  }}
                />
              </label>
              <div className={cn(label, "sm:col-span-2")}>
                <label htmlFor="provider-api-key" className="flex items-center gap-2">
                  {t("ai_config.dialog.key_label")}
                  {editing && editingProvider.has_api_key && (
                    <Badge className="border-emerald-200 text-emerald-700 dark:text-emerald-300">
                      {t("ai_config.dialog.key_configured")}
                    </Badge>
                  )}
                </label>
                <span className="flex items-center gap-2">
                  <input
                    id="provider-api-key"
                    className={field}
                    name="apiKey"
                    type={showKey ? "text" : "password"}
                    placeholder={editing && editingProvider.has_api_key ? t("ai_config.dialog.key_placeholder_edit") : "sk-..."}
                    value={apiKey}
                    onChange={(e) => setApiKey(e.target.value)}
                  />
                  <button
                    type="button"
                    className="rounded-lg p-2 text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800"
                    aria-label={t(showKey ? "ai_config.dialog.hide_key" : "ai_config.dialog.show_key")}
                    onClick={() => setShowKey((s) => !s)}
                  >
                    {showKey ? <EyeOff size={16} /> : <Eye size={16} />}
                  </button>
                </span>
              </div>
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
                        onClick={() => toggle(m.id)}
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
                  <Button size="sm" variant="outline" className="shrink-0 whitespace-nowrap" disabled={customModel === ""} onClick={addCustom}>
                    {t("ai_config.dialog.add_button")}
                  </Button>
                </div>
                <div className="mt-2 flex flex-wrap gap-1">
                  {chips.map((id) => (
                    <span
                      key={id}
                      className="flex items-center gap-1 rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-800 dark:bg-slate-800 dark:text-slate-100"
                    >
                      {id}
                      <button type="button" aria-label={t("ai_config.dialog.remove_model", { id })} onClick={() => toggle(id)}>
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
                  role="alert"
                  data-testid="provider-conflict"
                  className="rounded-xl border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 sm:col-span-2 dark:border-amber-500/40 dark:bg-amber-500/10 dark:text-amber-100"
                >
                  <p>
                    {t("ai_config.dialog.name_taken", {
                      name: conflict.name,
                      count: conflict.models.length,
                      models: conflict.models.map((m) => m.id).join(", "),
                      url: conflict.base_url,
                    })}
                  </p>
                  <div className="mt-2 flex flex-wrap gap-2">
                    <Button size="sm" variant="outline" data-testid="provider-use-free-name" onClick={() => rename(suggestedName)}>
                      {t("ai_config.dialog.use_name", { name: suggestedName })}
                    </Button>
                    <Button size="sm" variant="danger" data-testid="provider-replace" loading={saving} onClick={() => void save(true)}>
                      {t("ai_config.dialog.replace_existing", { name: conflict.name })}
                    </Button>
                  </div>
                </div>
              )}
            </div>
          )}
        </div>
        <DialogFooter className="items-center p-6 pt-4 sm:flex-row">
          {error && <span className="text-sm text-rose-600 dark:text-rose-300">{error}</span>}
          {warning && (
            <span className="text-sm text-amber-700 dark:text-amber-300" data-testid="provider-name-warning">
              {t("ai_config.dialog.confirm_name")}
            </span>
          )}
          <Button className="sm:ml-auto" variant="ghost" onClick={onClose}>
            {t("common.cancel")}
          </Button>
          {step === "configure" &&
            (warning ? (
              <Button data-testid="provider-save-anyway" onClick={() => void save(true)}>
                {t("ai_config.dialog.save_anyway")}
              </Button>
            ) : (
              <Button
                data-testid="provider-save"
                loading={saving && !conflict}
                disabled={name === "" || baseUrl === "" || selected.length === 0 || conflict !== null}
                onClick={() => void save(false)}
              >
                {t(editing ? "ai_config.dialog.save_change" : "ai_config.dialog.confirm_access")}
              </Button>
            ))}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
