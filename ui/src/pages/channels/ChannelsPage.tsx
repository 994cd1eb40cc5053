// The channels page: the nine channel types, each with an overview (test,
// login, Feishu plugin), its settings and its access policies.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Loader2, RefreshCw } from "lucide-react";
import type { ChannelConfig } from "@/lib/commands";
import { useServiceStatus } from "@/stores/service-status";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import { channelNameKey } from "@/i18n";
import { ChannelCatalog, type ChannelField as Field } from "./catalog";
import ChannelField from "./ChannelField";
import ChannelList from "./ChannelList";
import ChannelOverview from "./ChannelOverview";
import { channelState, useChannelActions, useChannelForm, useChannelList, useFeishuPlugin, useLastTests, type ChannelState, type GatewayNow } from "./useChannels";

type Tab = "overview" | "settings" | "security";

const LISTENING: readonly ChannelState[] = ["untested", "streaming"];

// How often the page asks whether the gateway runs (as the frame does).
const STATUS_POLL_MS = 5000;

export default function ChannelsPage() {
  const { t } = useTranslation();
  const { channels, loading, selectedId, setSelectedId, selected, fetchList, storedChannel } = useChannelList();
  const { form, setForm, markSaved } = useChannelForm(selected);
  const { feishu, installing, install } = useFeishuPlugin(selected);
  const status = useServiceStatus(STATUS_POLL_MS);
  const gateway: GatewayNow = { running: status?.running ?? null, pid: status?.pid ?? null };
  const { tests, record } = useLastTests();
  const actions = useChannelActions(selected, form, { markSaved, storedChannel, fetchList }, { gatewayPid: gateway.pid, record });
  const [shown, setShown] = useState<Set<string>>(new Set());
  const [tab, setTab] = useState<Tab>("settings");
  const stateOf = (c: ChannelConfig) => channelState(c, gateway, tests.get(c.channel_type));

  const toggleShown = (key: string) =>
    setShown((s) => {
      const n = new Set(s);
      if (n.has(key)) n.delete(key);
      else n.add(key);
      return n;
    });
  const entry = selected ? ChannelCatalog[selected.channel_type] : undefined;
  const fields = (list: Field[], security: boolean) =>
    list.map((f) => (
      <ChannelField
        key={f.key}
        type={selected!.channel_type}
        field={f}
        security={security}
        form={form}
        setForm={setForm}
        shown={shown}
        toggleShown={toggleShown}
      />
    ));

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center gap-2 text-slate-600 dark:text-slate-300">
        <Loader2 className="animate-spin" /> {t("channels.registry_loading")}
      </div>
    );
  }

  return (
    <div className="flex h-full flex-col gap-4 p-6" data-testid="channels-page">
      <div className="flex flex-wrap items-center justify-between gap-2">
        {/* Active: configured, switched on, and listening in a running gateway (not failed its test). */}
        <Badge className="whitespace-nowrap" data-testid="channel-node-count">
          {t("channels.node_count", { count: channels.filter((c) => LISTENING.includes(stateOf(c))).length })}
        </Badge>
        <KitButton
          variant="outline"
          size="sm"
          className={cn(buttonVariants({ variant: "outline", size: "sm" }), "whitespace-nowrap")}
          onClick={() => void fetchList()}
        >
          <RefreshCw size={14} />
          {t("channels.refresh_registry")}
        </KitButton>
      </div>
      <div className="flex min-h-0 flex-1 gap-4">
        <ChannelList channels={channels} selectedId={selectedId} stateOf={stateOf} onSelect={setSelectedId} />
        {!selected || !entry ? (
          <div className="flex flex-1 flex-col items-center justify-center text-slate-600 dark:text-slate-300" data-testid="channels-empty">
            <h3 className="font-bold">{t("channels.empty.title")}</h3>
            <p className="text-sm">{t("channels.empty.desc")}</p>
          </div>
        ) : (
          <section className="flex min-w-0 flex-1 flex-col rounded-2xl border border-slate-200 p-4 dark:border-slate-700">
            <header className="flex flex-wrap items-center gap-x-3 gap-y-2">
              <span className={cn("flex h-10 w-10 shrink-0 items-center justify-center rounded-xl", entry.bgColor)}>
                <GlyphIcon glyph={entry.icon} size={20} />
              </span>
              <h2 className="min-w-0 text-lg font-bold">{t(channelNameKey(selected.channel_type), { defaultValue: entry.name })}</h2>
              <Badge className="whitespace-nowrap">{t("channels.gateway")}</Badge>
              {entry.docsUrl ? (
                <a className="whitespace-nowrap text-xs text-orange-700 dark:text-orange-300" href={entry.docsUrl} target="_blank" rel="noreferrer">
                  {t("channels.view_docs")}
                </a>
              ) : (
                <span className="whitespace-nowrap text-xs text-slate-600 dark:text-slate-300">{t("channels.view_docs")}</span>
              )}
              <label className="ml-auto flex items-center gap-2 whitespace-nowrap text-sm">
                {t("channels.running_status")}
                <input
                  type="checkbox"
                  role="switch"
                  aria-label={t("channels.running_status")}
                  checked={selected.enabled}
                  onChange={(e) => void actions.toggle(e.target.checked)}
                />
              </label>
            </header>
            <nav className="my-3 flex flex-wrap gap-2">
              {(["overview", "settings", "security"] as Tab[]).map((k) => (
                <button
                  key={k}
                  type="button"
                  data-tab={k}
                  aria-pressed={tab === k}
                  className={cn("whitespace-nowrap rounded-xl px-3 py-1 text-sm", tab === k && "bg-orange-700 text-white")}
                  onClick={() => setTab(k)}
                >
                  {t(`channels.tabs.${k}`)}
                </button>
              ))}
            </nav>
            <div className="min-h-0 flex-1 overflow-auto">
              {tab === "overview" && (
                <ChannelOverview
                  selected={selected}
                  state={stateOf(selected)}
                  loggingIn={actions.loggingIn}
                  onLogin={() => void actions.login()}
                  onUpdateCredential={() => setTab("settings")}
                  feishu={feishu}
                  installing={installing}
                  onInstall={() => void install()}
                  testResult={actions.testResult}
                  onCloseTestResult={actions.clearTestResult}
                />
              )}
              {tab === "settings" && <div>{fields(entry.fields, false)}</div>}
              {tab === "security" && (
                <div>
                  {fields(entry.securityFields, true)}
                  <div className="mt-3 rounded-xl bg-amber-50 p-3 text-sm text-amber-800">
                    {t("channels.security.advice_title")}： {t("channels.security.advice_desc")}
                  </div>
                </div>
              )}
            </div>
            <footer className="mt-3 flex flex-wrap items-center gap-3 border-t border-slate-100 pt-3 dark:border-slate-800">
              <span className={cn("h-2 w-2 shrink-0 rounded-full", selected.enabled ? "animate-pulse bg-emerald-500" : "bg-slate-400")} />
              <span className="whitespace-nowrap text-sm">
                {t("channels.running_status")}: {t(selected.enabled ? "channels.status_enabled" : "channels.status_disabled")}
              </span>
              <KitButton
                variant="outline"
                size="sm"
                className={cn(buttonVariants({ variant: "outline", size: "sm" }), "ml-auto whitespace-nowrap")}
                data-testid="channel-test"
                onClick={() => void actions.test()}
                disabled={actions.testing}
              >
                {actions.testing && <Loader2 className="animate-spin" aria-hidden="true" />}
                {t("channels.actions.test_connection")}
              </KitButton>
              <KitButton
                size="sm"
                className={cn(buttonVariants({ size: "sm" }), "whitespace-nowrap")}
                data-testid="channel-save"
                onClick={() => void actions.save()}
                disabled={actions.saving}
              >
                {actions.saving && <Loader2 className="animate-spin" aria-hidden="true" />}
                {t("channels.actions.deploy_restart")}
              </KitButton>
            </footer>
          </section>
        )}
      </div>
    </div>
  );
}
