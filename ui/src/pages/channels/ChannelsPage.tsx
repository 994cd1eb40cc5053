// The channels page: the nine channel types, each with an overview (test,
// login, Feishu plugin), its settings and its access policies.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { CheckCircle2, Eye, EyeOff, Globe, Loader2, Lock, QrCode, RefreshCw, XCircle } from "lucide-react";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { ChannelConfig, FeishuPluginStatus, JsonValue } from "@/lib/commands";
import { useServiceStatus } from "@/stores/service-status";
import { toast } from "@/stores/toast-store";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import { channelNameKey } from "@/i18n";
import { CHANNEL_CATALOG, configFromForm, formFromConfig, type ChannelField, type FormValues } from "./catalog";

interface ShownTestResult {
  success: boolean;
  message: string;
  error: string | null;
}
type Tab = "overview" | "settings" | "security";

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
// How often the page asks whether the gateway runs (as the frame does).
const STATUS_POLL_MS = 5000;

/** What a channel does right now: it listens only while enabled and the gateway runs. */
export function channelState(enabled: boolean, gatewayRunning: boolean | null): "streaming" | "gateway_stopped" | "disabled" {
  if (!enabled) return "disabled";
  return gatewayRunning === false ? "gateway_stopped" : "streaming";
}

export default function ChannelsPage() {
  const { t } = useTranslation();
  const [channels, setChannels] = useState<ChannelConfig[]>([]);
  const [loading, setLoading] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<FormValues>({});
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<ShownTestResult | null>(null);
  const [shown, setShown] = useState<Set<string>>(new Set());
  const [tab, setTab] = useState<Tab>("settings");
  const [feishu, setFeishu] = useState<FeishuPluginStatus>({ installed: false, version: null, plugin_name: null });
  const [installing, setInstalling] = useState(false);
  const [loggingIn, setLoggingIn] = useState(false);
  const gatewayRunning = useServiceStatus(STATUS_POLL_MS)?.running ?? null;
  const selectedRef = useRef<string | null>(null);
  selectedRef.current = selectedId;

  const fetchList = useCallback(async () => {
    if (!isDesktopShell()) {
      setLoading(false);
      return;
    }
    try {
      const list = await invoke("get_channels_config");
      setChannels(list);
      if (selectedRef.current === null && list.length > 0) setSelectedId(list[0].id);
    } catch (e) {
      console.error("获取渠道列表失败", e);
      toast.error(t("channels.fetch_failed"));
    } finally {
      setLoading(false);
    }
  }, [t]);

  const checkFeishu = useCallback(async () => {
    try {
      setFeishu(await invoke("check_feishu_plugin"));
    } catch (e) {
      console.error("检查飞书插件失败", e);
    }
  }, []);

  useEffect(() => {
    void fetchList();
  }, [fetchList, selectedId]);

  const selected = channels.find((c) => c.id === selectedId) ?? null;
  useEffect(() => {
    setForm(selected ? formFromConfig(selected.channel_type, selected.config) : {});
  }, [selected]);
  useEffect(() => {
    if (selected?.channel_type === "feishu") void checkFeishu();
  }, [selected?.channel_type, selectedId, checkFeishu]);

  const entry = selected ? CHANNEL_CATALOG[selected.channel_type] : undefined;
  const label = (type: string, field: ChannelField, part: "label" | "desc" | "placeholder") => {
    const fallback = part === "label" ? field.label : part === "desc" ? field.description : field.placeholder;
    return t(`channels.types.${type}.fields.${field.key}.${part}`, { defaultValue: fallback ?? "" });
  };

  const save = async () => {
    if (!selected) return;
    setSaving(true);
    try {
      await invoke("save_channel_config", {
        channel: { ...selected, config: configFromForm(selected.channel_type, form) },
      });
      toast.success(t("settings.config.saved_success", { defaultValue: "设置已成功保存" }));
      try {
        await invoke("restart_service");
      } catch (e) {
        toast.error(`${t("channels.restart_failed", { defaultValue: "配置已保存，但网关重启失败" })}: ${errorText(e)}`);
      }
      await fetchList();
    } catch (e) {
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (enabled: boolean) => {
    if (!selected) return;
    try {
      await invoke("save_channel_config", { channel: { ...selected, enabled } });
      await fetchList();
      toast.success(t("channels.running_status") + t(enabled ? "channels.status_enabled" : "channels.status_disabled"));
    } catch (e) {
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    }
  };

  const test = async () => {
    if (!selected) return;
    setTesting(true);
    setTestResult(null);
    try {
      const r = await invoke("test_channel", { channelType: selected.channel_type });
      setTestResult(r);
      if (r.success) toast.success(t("channels.overview.test_success"));
      else toast.error(`${t("channels.overview.test_failed")}: ${r.message}`);
    } catch (e) {
      setTestResult({ success: false, message: t("common.error"), error: errorText(e) });
      toast.error(t("common.error"));
    } finally {
      setTesting(false);
    }
  };

  const login = async () => {
    setLoggingIn(true);
    toast.info(t("channels.overview.opening_terminal"));
    try {
      await invoke("start_channel_login", { channelType: "whatsapp" });
      toast.success(t("channels.overview.login_terminal_opened"));
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setLoggingIn(false);
    }
  };

  const install = async () => {
    setInstalling(true);
    try {
      await invoke("install_feishu_plugin");
      toast.success(t("channels.overview.deploy_done"));
      await checkFeishu();
    } catch (e) {
      toast.error(`${t("common.error")}: ${errorText(e)}`);
    } finally {
      setInstalling(false);
    }
  };

  const renderField = (field: ChannelField, security: boolean) => {
    const type = selected!.channel_type;
    const value = form[field.key];
    const set = (v: JsonValue) => setForm((f) => ({ ...f, [field.key]: v }));
    const id = `channel-field-${field.key}`;
    let input;
    if (field.type === "switch") {
      input = (
        <input id={id} type="checkbox" role="switch" checked={value === true} onChange={(e) => set(e.target.checked)} />
      );
    } else if (field.type === "select") {
      input = (
        <select
          id={id}
          className="rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100"
          value={typeof value === "string" ? value : field.unsetValue ?? "pairing"}
          onChange={(e) => set(e.target.value)}
        >
          {(field.options ?? []).map((o) => (
            <option key={o.value} value={o.value}>
              {t(`channels.types.policies.${o.value}`, { defaultValue: o.label })}
            </option>
          ))}
        </select>
      );
    } else {
      const hidden = field.type === "password" && !shown.has(field.key);
      input = (
        <div className="flex items-center gap-2">
          <input
            id={id}
            className="w-full min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100"
            type={field.type === "number" ? "number" : hidden ? "password" : "text"}
            placeholder={label(type, field, "placeholder") || undefined}
            value={value === undefined || value === null ? "" : String(value)}
            onChange={(e) => set(e.target.value)}
          />
          {field.type === "password" && (
            <button
              type="button"
              aria-label={t(hidden ? "channels.show_password" : "channels.hide_password")}
              onClick={() =>
                setShown((s) => {
                  const n = new Set(s);
                  if (n.has(field.key)) n.delete(field.key);
                  else n.add(field.key);
                  return n;
                })
              }
            >
              {hidden ? <Eye size={16} /> : <EyeOff size={16} />}
            </button>
          )}
          {security && field.type === "text" && <Badge>{t("channels.security.id_list")}</Badge>}
        </div>
      );
    }
    const desc = label(type, field, "desc");
    return (
      <div key={field.key} className="flex flex-col gap-1 py-2">
        <label htmlFor={id} className="text-sm font-bold">
          {label(type, field, "label")}
          {field.required && <span className="text-rose-500"> *</span>}
        </label>
        {(security || desc) && <p className="text-xs text-slate-600 dark:text-slate-300">{desc}</p>}
        {input}
      </div>
    );
  };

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
        <Badge className="whitespace-nowrap">{t("channels.node_count", { count: channels.filter((c) => c.enabled).length })}</Badge>
        <Button size="sm" variant="outline" className="whitespace-nowrap" icon={<RefreshCw size={14} />} onClick={() => void fetchList()}>
          {t("channels.refresh_registry")}
        </Button>
      </div>
      <div className="flex min-h-0 flex-1 gap-4">
        <ul className="w-44 shrink-0 space-y-1 overflow-y-auto lg:w-56">
          {channels.map((c) => {
            const e = CHANNEL_CATALOG[c.channel_type];
            const state = channelState(c.enabled, gatewayRunning);
            return (
              <li key={c.id}>
                <button
                  type="button"
                  data-channel={c.id}
                  aria-current={c.id === selectedId ? "true" : undefined}
                  className={cn(
                    "flex w-full min-w-0 items-center gap-2 rounded-xl p-2 text-left text-slate-800 dark:text-slate-100",
                    c.id === selectedId && "bg-orange-50 text-orange-900 dark:bg-orange-500/20 dark:text-orange-50",
                  )}
                  onClick={() => setSelectedId(c.id)}
                >
                  <span className={cn("flex h-8 w-8 items-center justify-center rounded-lg", e ? e.bgColor : "bg-slate-100 dark:bg-slate-800")}>
                    {e ? <GlyphIcon glyph={e.icon} size={16} /> : <Globe size={16} className="text-slate-600 dark:text-slate-300" />}
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm font-bold">
                      {e ? t(channelNameKey(c.channel_type), { defaultValue: e.name }) : c.channel_type}
                    </span>
                    <span className="block truncate text-xs text-slate-600 dark:text-slate-300" data-testid="channel-state">
                      {t(
                        state === "streaming"
                          ? "channels.status_streaming"
                          : state === "gateway_stopped"
                            ? "channels.status_gateway_stopped"
                            : "channels.status_ready",
                      )}
                    </span>
                  </span>
                  {state === "streaming" && <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-emerald-500" />}
                </button>
              </li>
            );
          })}
        </ul>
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
                  onChange={(e) => void toggle(e.target.checked)}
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
                <div className="space-y-3">
                  <div className="rounded-xl bg-slate-50 p-3 text-sm dark:bg-slate-800" data-testid="channel-activity">
                    <b>{t("channels.overview.performance")}</b> ·{" "}
                    {channelState(selected.enabled, gatewayRunning) === "streaming" ? (
                      <>
                        {t("channels.overview.running")} · {t("channels.overview.listening")}
                      </>
                    ) : channelState(selected.enabled, gatewayRunning) === "gateway_stopped" ? (
                      t("channels.overview.gateway_stopped")
                    ) : (
                      t("channels.overview.disabled")
                    )}
                  </div>
                  <div className="rounded-xl bg-slate-50 p-3 text-sm dark:bg-slate-800">
                    <b>{t("channels.overview.auth_status")}</b>
                    <p className="flex items-center gap-2">
                      {selected.channel_type === "whatsapp" ? <QrCode size={16} /> : <Lock size={16} />}
                      {t(selected.channel_type === "whatsapp" ? "channels.overview.session_active" : "channels.overview.credential_security")}
                    </p>
                    <p className="text-xs text-slate-600 dark:text-slate-300">{t("channels.overview.hardware_encryption")}</p>
                    {selected.channel_type === "whatsapp" ? (
                      <Button size="sm" loading={loggingIn} onClick={() => void login()}>
                        {t("channels.overview.relogin")}
                      </Button>
                    ) : (
                      <Button size="sm" variant="outline" onClick={() => setTab("settings")}>
                        {t("channels.overview.update_credential")}
                      </Button>
                    )}
                  </div>
                  {selected.channel_type === "feishu" && (
                    <div
                      data-testid="feishu-plugin"
                      className={cn("rounded-xl p-3 text-sm", feishu.installed ? "bg-emerald-50 text-emerald-800" : "bg-amber-50 text-amber-900")}
                    >
                      {feishu.installed ? (
                        <p>
                          {t("channels.overview.feishu_adapter_ready")} · {t("channels.overview.version")}{" "}
                          {feishu.version ?? "—"}
                        </p>
                      ) : (
                        <p>
                          {t("channels.overview.feishu_adapter_need")} · {t("channels.overview.adapter_not_detected")}
                        </p>
                      )}
                      <Button size="sm" disabled={installing || feishu.installed} loading={installing} onClick={() => void install()}>
                        {t(feishu.installed ? "channels.overview.deploy_done" : "channels.overview.deploy_adapter")}
                      </Button>
                    </div>
                  )}
                  {testResult && (
                    <div
                      data-testid="channel-test-result"
                      className={cn("flex items-start gap-2 rounded-xl p-3 text-sm", testResult.success ? "bg-emerald-50" : "bg-rose-50")}
                    >
                      {testResult.success ? <CheckCircle2 size={16} /> : <XCircle size={16} />}
                      <div className="flex-1">
                        <b>{t(testResult.success ? "channels.overview.test_success" : "channels.overview.test_failed")}</b>
                        <p>{testResult.message}</p>
                      </div>
                      <button type="button" aria-label={t("common.close")} onClick={() => setTestResult(null)}>
                        ×
                      </button>
                    </div>
                  )}
                </div>
              )}
              {tab === "settings" && <div>{entry.fields.map((f) => renderField(f, false))}</div>}
              {tab === "security" && (
                <div>
                  {entry.securityFields.map((f) => renderField(f, true))}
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
              <Button
                className="ml-auto whitespace-nowrap"
                size="sm"
                variant="outline"
                data-testid="channel-test"
                loading={testing}
                onClick={() => void test()}
              >
                {t("channels.actions.test_connection")}
              </Button>
              <Button size="sm" className="whitespace-nowrap" data-testid="channel-save" loading={saving} onClick={() => void save()}>
                {t("channels.actions.deploy_restart")}
              </Button>
            </footer>
          </section>
        )}
      </div>
    </div>
  );
}
