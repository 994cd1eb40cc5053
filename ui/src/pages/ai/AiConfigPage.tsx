// The AI models page: configured providers, their models, the primary model
// and its connection test.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, CheckCircle2, ChevronDown, Loader2, Star, XCircle } from "lucide-react";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import { toast } from "@/stores/toast-store";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import { ProviderDialog } from "./ProviderDialog";
import {
  availableModels,
  configuredModelIds,
  matchingPreset,
  type AIConfigSummary, type AiTestResult, type ConfiguredProvider, type OfficialProvider } from "./models";

const log = createLogger("AI");
// A failed call has no latency to show.
type ShownTestResult = Omit<AiTestResult, "latency_ms"> & { latency_ms: number | null };
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function ProviderCard({
  provider,
  presets,
  primaryModel,
  onSetPrimary,
  onReload,
  onEdit,
}: {
  provider: ConfiguredProvider;
  presets: OfficialProvider[];
  primaryModel: string | null;
  onSetPrimary: (fullId: string) => void;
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
      await invoke("delete_provider", { providerName: provider.name });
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
                  <Button size="sm" variant="ghost" data-set-primary={m.full_id} onClick={() => onSetPrimary(m.full_id)}>
                    {t("ai_config.card.set_primary")}
                  </Button>
                )}
              </div>
            ))}
          </div>
          <div className="flex gap-2">
            <Button size="sm" variant="outline" data-edit-provider={provider.name} onClick={onEdit}>
              {t("ai_config.card.edit_config")}
            </Button>
            <Button size="sm" variant="danger" onClick={() => setConfirming((c) => !c)}>
              {t("ai_config.card.delete")}
            </Button>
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
              <Button size="sm" variant="danger" loading={deleting} onClick={() => void remove()}>
                {t("ai_config.card.delete_confirm_btn")}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setConfirming(false)}>
                {t("common.cancel")}
              </Button>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

/** The notice shown when the primary model is gone or unset, with a choice of the offered models. */
function PrimaryPicker({ gone, models, onPick }: { gone: string | null; models: string[]; onPick: (id: string) => void }) {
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
      <Button size="sm" data-testid="primary-pick" className="whitespace-nowrap" disabled={value === ""} onClick={() => onPick(value)}>
        {t("ai_config.card.set_primary")}
      </Button>
    </section>
  );
}

export default function AiConfigPage() {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [presets, setPresets] = useState<OfficialProvider[]>([]);
  const [summary, setSummary] = useState<AIConfigSummary | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<ConfiguredProvider | null>(null);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<ShownTestResult | null>(null);

  const load = useCallback(async () => {
    if (!isDesktopShell()) {
      log.info("页面未运行在桌面外壳中，跳过加载");
      setLoading(false);
      return;
    }
    log.info("AIConfig 组件加载数据...");
    try {
      const [p, s] = await Promise.all([
        invoke("get_official_providers"),
        invoke("get_ai_config"),
      ]);
      setPresets(p);
      setSummary(s);
      log.info(`加载完成: ${p.length} 个官方 Provider, ${s.configured_providers.length} 个已配置`);
    } catch (e) {
      log.error("加载 AI 配置失败", e);
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    } finally {
      setLoading(false);
    }
  }, [t]);

  useEffect(() => {
    void load();
  }, [load]);

  const setPrimary = async (fullId: string) => {
    try {
      await invoke("set_primary_model", { modelId: fullId });
      log.info(`主模型已设置为: ${fullId}`);
      await load();
    } catch (e) {
      log.error("设置主模型失败", e);
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    }
  };

  const runTest = async () => {
    log.action("测试 AI 连接");
    setTesting(true);
    setTestResult(null);
    try {
      const r = await invoke("test_ai_connection");
      setTestResult(r);
      if (r.success) log.info(`✅ AI 连接测试成功，延迟: ${r.latency_ms}ms`);
      else log.warn(`❌ AI 连接测试失败: ${r.error}`);
    } catch (e) {
      log.error("AI 测试失败", e);
      setTestResult({ success: false, provider: "unknown", model: "unknown", response: null, error: errorText(e), latency_ms: null });
    } finally {
      setTesting(false);
    }
  };

  const openDialog = (p: ConfiguredProvider | null) => {
    setEditing(p);
    setDialogOpen(true);
  };

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center gap-2 text-slate-600 dark:text-slate-300">
        <Loader2 className="animate-spin" /> {t("ai_config.syncing")}
      </div>
    );
  }

  const providers = summary?.configured_providers ?? [];
  const pool = availableModels(summary);
  const offered = configuredModelIds(summary);
  // A primary model no provider offers (its provider or model was removed), or
  // none while models are there: the user picks one.
  const primaryGone = !!summary?.primary_model && !offered.includes(summary.primary_model);
  const needsPrimary = offered.length > 0 && (primaryGone || !summary?.primary_model);
  return (
    <div className="space-y-6 p-6" data-testid="ai-page">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <h1 className="text-2xl font-bold">{t("ai_config.title")}</h1>
          <p className="text-sm text-slate-600 dark:text-slate-300">{t("ai_config.desc")}</p>
        </div>
        <Button data-testid="add-provider" className="whitespace-nowrap" onClick={() => openDialog(null)}>
          {t("ai_config.add_provider")}
        </Button>
      </header>
      <section className="rounded-2xl bg-slate-50 p-4 dark:bg-slate-800">
        <p className="text-xs text-slate-600 dark:text-slate-300">{t("ai_config.active_model_label")}</p>
        <p className="flex items-center gap-2 text-lg font-bold" data-testid="primary-model">
          {summary?.primary_model ?? t("ai_config.unset_primary")}
          <Badge>{t("ai_config.primary_model")}</Badge>
        </p>
        <p className="text-xs text-slate-600 dark:text-slate-300">
          {t("ai_config.configured_providers_label")} {providers.length} {t("ai_config.provider_unit")} ·{" "}
          {t("ai_config.available_models_label")} <span data-testid="available-count">{pool.length}</span> {t("ai_config.model_unit")}
        </p>
        <Button
          className="mt-2"
          size="sm"
          data-testid="ai-test"
          loading={testing}
          disabled={testing || !summary?.primary_model}
          onClick={() => void runTest()}
        >
          {t("ai_config.test_connection")}
        </Button>
      </section>
      {needsPrimary && (
        <PrimaryPicker
          gone={primaryGone ? summary!.primary_model : null}
          models={offered}
          onPick={(id) => void setPrimary(id)}
        />
      )}
      {testResult && (
        <section
          data-testid="ai-test-result"
          className={cn("flex items-center gap-3 rounded-2xl p-4", testResult.success ? "bg-emerald-50 text-emerald-800" : "bg-rose-50 text-rose-800")}
        >
          {testResult.success ? <CheckCircle2 /> : <XCircle />}
          <div className="flex-1">
            <b>{t(testResult.success ? "ai_config.test_success" : "ai_config.test_failed")}</b>
            <p className="text-sm">
              {testResult.success
                ? `${t("ai_config.latency")} ${testResult.latency_ms}ms • ${t("ai_config.model_label")}: ${testResult.model}`
                : `${t("common.error")}: ${testResult.error || t("ai_config.unknown_error")}`}
            </p>
          </div>
          <Button size="sm" variant="ghost" onClick={() => setTestResult(null)}>
            {t("ai_config.complete")}
          </Button>
        </section>
      )}
      {summary && (
        <section className="space-y-3">
          <h2 className="font-bold">
            {t("ai_config.configured_list")}{" "}
            <span className="text-xs text-slate-600 dark:text-slate-300">
              {t("ai_config.sync_status")}: {t("ai_config.online")}
            </span>
          </h2>
          {providers.length === 0 ? (
            <div className="rounded-2xl border border-dashed p-6 text-center">
              <b>{t("ai_config.empty_title")}</b>
              <p className="text-sm text-slate-600 dark:text-slate-300">{t("ai_config.empty_desc")}</p>
              <Button className="mt-2" size="sm" onClick={() => openDialog(null)}>
                {t("ai_config.empty_button")}
              </Button>
            </div>
          ) : (
            providers.map((p) => (
              <ProviderCard
                key={p.name}
                provider={p}
                presets={presets}
                primaryModel={summary.primary_model}
                onSetPrimary={(id) => void setPrimary(id)}
                onReload={load}
                onEdit={() => openDialog(p)}
              />
            ))
          )}
        </section>
      )}
      {summary && pool.length > 0 && (
        <section>
          <h2 className="font-bold">
            {t("ai_config.model_pool")} ({pool.length})
          </h2>
          <div className="mt-2 flex flex-wrap gap-2">
            {pool.map((m) => (
              <span
                key={m}
                className={cn(
                  "flex items-center gap-1 break-all rounded-full px-3 py-1 text-xs",
                  m === summary.primary_model
                    ? "bg-orange-100 text-orange-900 dark:bg-orange-500/20 dark:text-orange-100"
                    : "bg-slate-100 text-slate-800 dark:bg-slate-800 dark:text-slate-100",
                )}
              >
                {m === summary.primary_model && <Star size={12} />}
                {m}
              </span>
            ))}
          </div>
        </section>
      )}
      <section className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <div className="rounded-2xl bg-slate-50 p-4 dark:bg-slate-800">
          <b>{t("ai_config.help_title")}</b>
          <p className="text-sm text-slate-600 dark:text-slate-300">{t("ai_config.help_desc")}</p>
          <Button size="sm" variant="outline">{t("ai_config.view_docs")}</Button>
        </div>
        <div className="rounded-2xl bg-slate-50 p-4 dark:bg-slate-800">
          <b>{t("ai_config.security_title")}</b>
          <p className="text-sm text-slate-600 dark:text-slate-300">{t("ai_config.security_desc")}</p>
          <Badge>{t("ai_config.local_storage")}</Badge> <Badge>{t("ai_config.high_encryption")}</Badge>
        </div>
      </section>
      {dialogOpen && (
        <ProviderDialog
          officialProviders={presets}
          editingProvider={editing}
          configuredProviders={providers}
          primaryModel={summary?.primary_model ?? null}
          onClose={() => {
            setDialogOpen(false);
            setEditing(null);
          }}
          onSaved={() => void load()}
        />
      )}
    </div>
  );
}
