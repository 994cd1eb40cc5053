// The provider dialog's form: the chosen preset, the fields, the models to
// enable and saving, with the questions asked before a provider is replaced
// or a preset's name is kept for another address.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { createLogger } from "@/lib/logger";
import {
  buildModels,
  droppedPrimary,
  freeProviderName,
  matchingPreset,
  type ConfiguredProvider,
  type OfficialProvider,
} from "./models";

const log = createLogger("AI");

export interface ProviderFormProps {
  officialProviders: OfficialProvider[];
  editingProvider: ConfiguredProvider | null;
  configuredProviders: ConfiguredProvider[];
  primaryModel: string | null;
  onClose: () => void;
  onSaved: () => void;
}

export function useProviderForm({
  officialProviders,
  editingProvider,
  configuredProviders,
  primaryModel,
  onClose,
  onSaved,
}: ProviderFormProps) {
  const { t } = useTranslation();
  const editing = editingProvider !== null;
  const [step, setStep] = useState<"select" | "configure">(editing ? "configure" : "select");
  const [preset, setPreset] = useState<OfficialProvider | undefined>(
    editing ? matchingPreset(editingProvider.name, officialProviders) : undefined,
  );
  const [name, setName] = useState(editingProvider?.name ?? "");
  const [baseUrl, setBaseUrl] = useState(editingProvider?.base_url ?? "");
  const [apiKey, setApiKey] = useState("");
  const [apiType, setApiType] = useState(editingProvider?.models[0]?.api_type ?? "openai-completions");
  const [selected, setSelected] = useState<string[]>(editingProvider?.models.map((m) => m.id) ?? []);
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
  const addModel = (id: string) => {
    if (id !== "" && !selected.includes(id)) setSelected((s) => [...s, id]);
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
      setError(t("ai_config.dialog.save_failed", { error: errorText(e) }));
    } finally {
      setSaving(false);
    }
  };

  const chips = selected.filter((id) => !preset?.suggested_models.some((m) => m.id === id));

  return {
    step,
    preset,
    name,
    baseUrl,
    setBaseUrl: (value: string) => {
      setBaseUrl(value);
      setError(null);
    },
    apiKey,
    setApiKey,
    apiType,
    setApiType,
    selected,
    chips,
    error,
    warning,
    conflict,
    saving,
    dropped,
    addressChanged,
    suggestedName,
    choosePreset,
    rename,
    toggle,
    addModel,
    save,
  };
}
