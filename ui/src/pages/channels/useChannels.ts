// The channels page's data: the channel list and the selection, the settings
// form, the Feishu plugin and what each action is doing.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { ChannelConfig, FeishuPluginStatus } from "@/lib/commands";
import { errorText } from "@/lib/errors";
import { duringGatewayChange } from "@/stores/service-status";
import { toast } from "@/stores/toast-store";
import { configFromForm, formFromConfig, isConfigured, type FormValues } from "./catalog";

export interface ShownTestResult {
  success: boolean;
  message: string;
  error: string | null;
}

/** What is known of a channel now, from its record, the gateway and its last test. */
export type ChannelState = "unconfigured" | "disabled" | "gateway_stopped" | "untested" | "failing" | "streaming";

/** The gateway as the service status tells it: whether it runs, and which process. */
export interface GatewayNow {
  running: boolean | null;
  pid: number | null;
}

/** A connection test's outcome, and the gateway process it was asked of. */
export interface TestOutcome {
  success: boolean;
  pid: number | null;
}

/**
 * A channel listens only when it is configured, enabled and the gateway runs;
 * whether it reaches its service is known only from a test of this channel
 * against the gateway that runs now (a restarted gateway has not been tested).
 */
export function channelState(channel: ChannelConfig, gateway: GatewayNow, lastTest: TestOutcome | undefined): ChannelState {
  if (!isConfigured(channel.channel_type, channel.config)) return "unconfigured";
  if (!channel.enabled) return "disabled";
  if (gateway.running === false) return "gateway_stopped";
  if (!lastTest || gateway.running !== true || lastTest.pid !== gateway.pid) return "untested";
  return lastTest.success ? "streaming" : "failing";
}

// The last test of each channel type, kept while the window lives so that a
// visit to another page does not forget what a test found.
const lastTests = new Map<string, TestOutcome>();

/** Forgets what every test found. */
export function forgetLastTests(): void {
  lastTests.clear();
}

/** The last test of each channel type; a change of the channel's settings forgets its own. */
export function useLastTests() {
  const [tests, setTests] = useState<ReadonlyMap<string, TestOutcome>>(() => new Map(lastTests));
  const record = useCallback((type: string, outcome: TestOutcome | null) => {
    if (outcome) lastTests.set(type, outcome);
    else lastTests.delete(type);
    setTests(new Map(lastTests));
  }, []);
  return { tests, record };
}

/** The channels and the selected one; the list is read again whenever the selection changes. */
export function useChannelList() {
  const { t } = useTranslation();
  const [channels, setChannels] = useState<ChannelConfig[]>([]);
  const [loading, setLoading] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);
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

  useEffect(() => {
    void fetchList();
  }, [fetchList, selectedId]);

  /** A record the back end has just stored, shown before the list is read again. */
  const storedChannel = useCallback((channel: ChannelConfig) => {
    setChannels((list) => list.map((c) => (c.id === channel.id ? channel : c)));
  }, []);

  const selected = channels.find((c) => c.id === selectedId) ?? null;
  return { channels, loading, selectedId, setSelectedId, selected, fetchList, storedChannel };
}

/**
 * The settings form of the selected channel, filled from its stored settings.
 * What the user typed stays until it is saved or another channel is chosen: a
 * reload of the list (the switch's, the refresh button's) refills only a form
 * nobody has edited.
 */
export function useChannelForm(selected: ChannelConfig | null) {
  const [form, setFormState] = useState<FormValues>({});
  const formRef = useRef(form);
  formRef.current = form;
  const edited = useRef(false);
  const shownId = useRef<string | null>(null);

  useEffect(() => {
    const id = selected?.id ?? null;
    if (id === shownId.current && edited.current) return;
    shownId.current = id;
    edited.current = false;
    setFormState(selected ? formFromConfig(selected.channel_type, selected.config) : {});
  }, [selected]);

  const setForm = useCallback((update: (f: FormValues) => FormValues) => {
    edited.current = true;
    setFormState(update);
  }, []);
  /** The form `sent` was stored: unless it was edited since, the next reload shows what is stored. */
  const markSaved = useCallback((sent: FormValues) => {
    if (formRef.current === sent) edited.current = false;
  }, []);
  return { form, setForm, markSaved };
}

/** Whether the Feishu plugin is installed, checked whenever a Feishu channel is selected. */
export function useFeishuPlugin(selected: ChannelConfig | null) {
  const { t } = useTranslation();
  const [feishu, setFeishu] = useState<FeishuPluginStatus>({ installed: false, version: null, plugin_name: null });
  const [installing, setInstalling] = useState(false);

  const checkFeishu = useCallback(async () => {
    try {
      setFeishu(await invoke("check_feishu_plugin"));
    } catch (e) {
      console.error("检查飞书插件失败", e);
    }
  }, []);

  const selectedId = selected?.id ?? null;
  useEffect(() => {
    if (selected?.channel_type === "feishu") void checkFeishu();
  }, [selected?.channel_type, selectedId, checkFeishu]);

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
  return { feishu, installing, install };
}

/** Saving, switching, testing and logging in the selected channel. */
export function useChannelActions(
  selected: ChannelConfig | null,
  form: FormValues,
  list: { markSaved: (sent: FormValues) => void; storedChannel: (c: ChannelConfig) => void; fetchList: () => Promise<void> },
  tests: { gatewayPid: number | null; record: (type: string, outcome: TestOutcome | null) => void },
) {
  const { markSaved, storedChannel, fetchList } = list;
  const { gatewayPid, record } = tests;
  const { t } = useTranslation();
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [testResult, setTestResult] = useState<ShownTestResult | null>(null);
  const [loggingIn, setLoggingIn] = useState(false);

  const save = async () => {
    if (!selected) return;
    setSaving(true);
    try {
      await invoke("save_channel_config", {
        channel: { ...selected, config: configFromForm(selected.channel_type, form) },
      });
      markSaved(form);
      record(selected.channel_type, null);
      toast.success(t("settings.config.saved_success", { defaultValue: "设置已成功保存" }));
      try {
        await duringGatewayChange("restarting", () => invoke("restart_service"));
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
      const channel = { ...selected, enabled };
      await invoke("save_channel_config", { channel });
      record(selected.channel_type, null);
      // A deploy pressed before the list is read again sends the new flag.
      storedChannel(channel);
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
      record(selected.channel_type, { success: r.success, pid: gatewayPid });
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

  return { saving, testing, testResult, clearTestResult: () => setTestResult(null), loggingIn, save, toggle, test, login };
}
