// The AI models page's data: the preset providers, the configuration summary,
// the primary model's choice, a provider's removal and the connection test.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import { errorText } from "@/lib/errors";
import { toast } from "@/stores/toast-store";
import { type AIConfigSummary, type OfficialProvider } from "./models";
import { testedAgainst, type HeldTestResult } from "./test-report";

const log = createLogger("AI");

export function useAiConfig() {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(true);
  const [presets, setPresets] = useState<OfficialProvider[]>([]);
  const [summary, setSummary] = useState<AIConfigSummary | null>(null);
  const [testing, setTesting] = useState(false);
  // A result is about the configuration it ran on: once the primary model or
  // a provider changes, it no longer says anything of what is configured.
  const [testResult, setTestResult] = useState<HeldTestResult | null>(null);
  const current = useRef<string | null>(null);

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
      current.current = testedAgainst(s);
      setTestResult((held) => (held && held.against === current.current ? held : null));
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

  /** Removes a provider from the configuration; a refusal is the caller's to show. */
  const deleteProvider = async (providerName: string) => {
    await invoke("delete_provider", { providerName });
  };

  const runTest = async () => {
    log.action("测试 AI 连接");
    const against = current.current;
    const model = summary?.primary_model ?? null;
    setTesting(true);
    setTestResult(null);
    // Kept only while the configuration is still the one tested.
    const keep = (result: HeldTestResult["result"]) =>
      setTestResult(against !== null && current.current === against ? { result, model, against } : null);
    try {
      const r = await invoke("test_ai_connection");
      keep(r);
      if (r.success) log.info(`✅ AI 连接测试成功，延迟: ${r.latency_ms}ms`);
      else log.warn(`❌ AI 连接测试失败: ${r.error}`);
    } catch (e) {
      log.error("AI 测试失败", e);
      keep({ success: false, provider: "unknown", model: "unknown", response: null, error: errorText(e), latency_ms: null });
    } finally {
      setTesting(false);
    }
  };

  return { loading, presets, summary, load, setPrimary, deleteProvider, testing, testResult, setTestResult, runTest };
}
