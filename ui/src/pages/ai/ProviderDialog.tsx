// The provider dialog: a preset or a custom provider, its address, key,
// protocol and models.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Eye, EyeOff, Pencil, Plus, X } from "lucide-react";
import { invoke } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { buildModels, matchingPreset, type ConfiguredProvider, type OfficialProvider } from "./models";

const log = createLogger("AI");

interface Props {
  officialProviders: OfficialProvider[];
  editingProvider: ConfiguredProvider | null;
  onClose: () => void;
  onSaved: () => void;
}

export function ProviderDialog({ officialProviders, editingProvider, onClose, onSaved }: Props) {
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
  const [saving, setSaving] = useState(false);

  const choosePreset = (p: OfficialProvider | undefined) => {
    setPreset(p);
    setName(p?.id ?? "");
    setBaseUrl(p?.default_base_url ?? "");
    setApiType(p?.api_type ?? "openai-completions");
    const recommended = p?.suggested_models.filter((m) => m.recommended).map((m) => m.id) ?? [];
    setSelected(recommended.length > 0 ? recommended : p && p.suggested_models.length > 0 ? [p.suggested_models[0].id] : []);
    setError(null);
    setWarning(false);
    setStep("configure");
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

  const save = async (force: boolean) => {
    setError(null);
    if (name === "" || baseUrl === "" || selected.length === 0) {
      setError("请填写完整的 Provider 信息并选择至少一个模型");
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
        models: buildModels(selected, apiType, preset, editingProvider),
      });
      log.info(`✓ Provider ${name} 已${editing ? "更新" : "保存"}`);
      onSaved();
      onClose();
    } catch (e) {
      log.error("保存 Provider 失败", e);
      setError(`保存失败: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const chips = selected.filter((id) => !preset?.suggested_models.some((m) => m.id === id));
  const input = "w-full rounded-xl border border-slate-200 px-3 py-2 text-sm dark:border-slate-700 dark:bg-slate-900";

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        className="max-h-[90vh] w-[720px] overflow-auto rounded-3xl bg-white p-6 dark:bg-slate-900"
        onClick={(e) => e.stopPropagation()}
      >
        <header className="mb-4 flex items-start gap-3">
          {editing ? <Pencil size={20} /> : <Plus size={20} />}
          <div className="flex-1">
            <h2 className="text-lg font-bold">
              {t(editing ? "ai_config.dialog.edit_title" : step === "select" ? "ai_config.dialog.add_title" : "ai_config.dialog.config_title")}
            </h2>
            <p className="text-xs text-slate-500">
              {editing ? t("ai_config.dialog.edit_desc", { name: editingProvider.name }) : t("ai_config.dialog.add_desc")}
            </p>
          </div>
          <button type="button" aria-label={t("common.close")} onClick={onClose}>
            <X size={18} />
          </button>
        </header>
        {step === "select" ? (
          <div>
            <h3 className="mb-2 text-sm font-bold">{t("ai_config.dialog.official_config")}</h3>
            <div className="grid grid-cols-2 gap-2">
              {officialProviders.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  data-preset={p.id}
                  className="flex items-center gap-2 rounded-xl border border-slate-200 p-3 text-left hover:border-orange-500"
                  onClick={() => choosePreset(p)}
                >
                  <span>{p.icon}</span>
                  <span className="flex-1 text-sm font-bold">{p.name}</span>
                  <span className="text-xs text-slate-500">
                    {t("ai_config.dialog.models_count", { count: p.suggested_models.length })}
                  </span>
                </button>
              ))}
            </div>
            <button
              type="button"
              data-preset="custom"
              className="mt-3 w-full rounded-xl border border-dashed border-slate-300 p-3 text-left"
              onClick={() => choosePreset(undefined)}
            >
              <b className="text-sm">{t("ai_config.dialog.custom_config")}</b>
              <p className="text-xs text-slate-500">{t("ai_config.dialog.custom_desc")}</p>
            </button>
          </div>
        ) : (
          <div className="grid grid-cols-2 gap-3">
            <label className="flex flex-col gap-1 text-sm">
              {t("ai_config.dialog.name_label")}
              <input
                className={input}
                name="providerName"
                placeholder={t("ai_config.dialog.name_placeholder")}
                value={name}
                readOnly={editing}
                onChange={(e) => {
                  setName(e.target.value);
                  setError(null);
                }}
              />
              {editing ? (
                <span className="text-xs text-slate-500">唯一标识名在保存后不可修改</span>
              ) : (
                addressChanged && (
                  <span className="text-xs text-amber-600">
                    {t("ai_config.dialog.custom_url_warning")}
                    <button type="button" className="mx-1 underline" onClick={() => preset && setName(`${preset.id}-custom`)}>
                      {preset ? `${preset.id}-custom` : ""}
                    </button>
                    {t("ai_config.dialog.avoid_conflict")}
                  </span>
                )
              )}
            </label>
            <label className="flex flex-col gap-1 text-sm">
              {t("ai_config.dialog.protocol_label")}
              <select className={input} value={apiType} onChange={(e) => setApiType(e.target.value)}>
                <option value="openai-completions">OpenAI (Chat)</option>
                <option value="anthropic-messages">Anthropic (Messages)</option>
              </select>
            </label>
            <label className="col-span-2 flex flex-col gap-1 text-sm">
              {t("ai_config.dialog.endpoint_label")}
              <input
                className={input}
                name="baseUrl"
                placeholder="https://api.openai.com/v1"
                value={baseUrl}
                onChange={(e) => {
                  setBaseUrl(e.target.value);
                  setError(null);
                }}
              />
            </label>
            <label className="col-span-2 flex flex-col gap-1 text-sm">
              <span>
                {t("ai_config.dialog.key_label")}{" "}
                {editing && editingProvider.has_api_key && <Badge>{t("ai_config.dialog.key_configured")}</Badge>}
              </span>
              <span className="flex items-center gap-2">
                <input
                  className={input}
                  name="apiKey"
                  type={showKey ? "text" : "password"}
                  placeholder={editing && editingProvider.has_api_key ? t("ai_config.dialog.key_placeholder_edit") : "sk-..."}
                  value={apiKey}
                  onChange={(e) => setApiKey(e.target.value)}
                />
                <button type="button" onClick={() => setShowKey((s) => !s)}>
                  {showKey ? <EyeOff size={16} /> : <Eye size={16} />}
                </button>
              </span>
            </label>
            <div className="col-span-2">
              <h3 className="text-sm font-bold">
                {t("ai_config.dialog.enable_models")}{" "}
                <Badge>{t("ai_config.dialog.selected_count", { count: selected.length })}</Badge>
              </h3>
              {preset && (
                <div className="mt-2 grid grid-cols-2 gap-2">
                  {preset.suggested_models.map((m) => (
                    <button
                      key={m.id}
                      type="button"
                      data-model={m.id}
                      aria-pressed={selected.includes(m.id)}
                      className={cn("rounded-xl border p-2 text-left text-xs", selected.includes(m.id) ? "border-orange-500" : "border-slate-200")}
                      onClick={() => toggle(m.id)}
                    >
                      <b>{m.name}</b> <span className="text-slate-500">{m.id}</span>
                    </button>
                  ))}
                </div>
              )}
              <div className="mt-2 flex gap-2">
                <input
                  className={input}
                  name="customModel"
                  placeholder={t("ai_config.dialog.add_custom_model")}
                  value={customModel}
                  onChange={(e) => setCustomModel(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") addCustom();
                  }}
                />
                <Button size="sm" variant="outline" disabled={customModel === ""} onClick={addCustom}>
                  {t("ai_config.dialog.add_button")}
                </Button>
              </div>
              <div className="mt-2 flex flex-wrap gap-1">
                {chips.map((id) => (
                  <span key={id} className="flex items-center gap-1 rounded-full bg-slate-100 px-2 py-0.5 text-xs dark:bg-slate-800">
                    {id}
                    <button type="button" aria-label={`remove ${id}`} onClick={() => toggle(id)}>
                      <X size={12} />
                    </button>
                  </span>
                ))}
              </div>
              {preset?.docs_url && (
                <a className="mt-2 block text-xs text-orange-500" href={preset.docs_url} target="_blank" rel="noreferrer">
                  {t("ai_config.dialog.how_to_get_key", { name: preset.name })}
                </a>
              )}
            </div>
          </div>
        )}
        <footer className="mt-4 flex items-center gap-2">
          {error && <span className="text-sm text-rose-500">{error}</span>}
          {warning && (
            <span className="text-sm text-amber-600" data-testid="provider-name-warning">
              请确认配置名称
            </span>
          )}
          <Button className="ml-auto" variant="ghost" onClick={onClose}>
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
                loading={saving}
                disabled={name === "" || baseUrl === "" || selected.length === 0}
                onClick={() => void save(false)}
              >
                {t(editing ? "ai_config.dialog.save_change" : "ai_config.dialog.confirm_access")}
              </Button>
            ))}
        </footer>
      </div>
    </div>
  );
}
