// The AI models page: configured providers, their models, the primary model
// and its connection test.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Loader2, Star } from "lucide-react";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { availableModels, configuredModelIds, type ConfiguredProvider } from "./models";
import { PrimaryPicker } from "./PrimaryPicker";
import { ProviderCard } from "./ProviderCard";
import { ProviderDialog } from "./ProviderDialog";
import { TestResult } from "./TestResult";
import { useAiConfig } from "./useAiConfig";

export default function AiConfigPage() {
  const { t } = useTranslation();
  const { loading, presets, summary, load, setPrimary, deleteProvider, testing, testResult, setTestResult, runTest } = useAiConfig();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [editing, setEditing] = useState<ConfiguredProvider | null>(null);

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
        <KitButton className={cn(buttonVariants(), "whitespace-nowrap")} data-testid="add-provider" onClick={() => openDialog(null)}>
          {t("ai_config.add_provider")}
        </KitButton>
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
        <KitButton
          size="sm"
          className={cn(buttonVariants({ size: "sm" }), "mt-2")}
          data-testid="ai-test"
          disabled={testing || !summary?.primary_model}
          onClick={() => void runTest()}
        >
          {testing && <Loader2 className="animate-spin" aria-hidden="true" />}
          {t("ai_config.test_connection")}
        </KitButton>
      </section>
      {needsPrimary && (
        <PrimaryPicker
          gone={primaryGone ? summary!.primary_model : null}
          models={offered}
          onPick={(id) => void setPrimary(id)}
        />
      )}
      {testResult && <TestResult held={testResult} onDone={() => setTestResult(null)} />}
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
              <KitButton size="sm" className={cn(buttonVariants({ size: "sm" }), "mt-2")} onClick={() => openDialog(null)}>
                {t("ai_config.empty_button")}
              </KitButton>
            </div>
          ) : (
            providers.map((p) => (
              <ProviderCard
                key={p.name}
                provider={p}
                presets={presets}
                primaryModel={summary.primary_model}
                onSetPrimary={(id) => void setPrimary(id)}
                onDelete={deleteProvider}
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
          <KitButton variant="outline" size="sm" className={buttonVariants({ variant: "outline", size: "sm" })}>{t("ai_config.view_docs")}</KitButton>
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
