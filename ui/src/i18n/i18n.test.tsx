// The text set-up as the interface sees it: start language, fallback,
// placeholders, the language menu's choice and the React binding.
import { act, render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TextKey } from "@/i18n";

// A fresh copy of the set-up module (and of i18next), as after a page reload.
async function loadFresh() {
  vi.resetModules();
  return import("@/i18n");
}

beforeEach(() => {
  window.localStorage.clear();
});

afterEach(() => {
  window.localStorage.clear();
});

describe("text set-up", () => {
  it("starts in Chinese even when English was chosen before the reload", async () => {
    const first = await loadFresh();
    // The English table arrives only when it is chosen.
    expect(first.default.hasResourceBundle("en-US", "translation")).toBe(false);
    await first.chooseLanguage("en-US");
    expect(first.default.language).toBe("en-US");
    expect(first.default.t("common.dashboard")).toBe("Dashboard");
    expect(window.localStorage.getItem("i18nextLng")).toBe("en-US");

    const reloaded = await loadFresh();
    expect(reloaded.default.isInitialized).toBe(true);
    expect(reloaded.default.language).toBe("zh-CN");
    expect(reloaded.default.t("common.dashboard")).toBe("仪表盘");
    expect(window.localStorage.getItem("i18nextLng")).toBe("en-US");
  });

  it("holds the page sections only once a page has asked for them, in both languages", async () => {
    const { default: i18n, loadPageTexts } = await loadFresh();
    expect(i18n.t("common.dashboard")).toBe("仪表盘");
    expect(i18n.exists("dashboard.status")).toBe(false);
    await loadPageTexts();
    expect(i18n.t("dashboard.status")).toBe("服务状态");
    await i18n.changeLanguage("en-US");
    expect(i18n.t("common.dashboard")).toBe("Dashboard");
    expect(i18n.t("dashboard.status")).toBe("Service Status");
  });

  it("looks texts up in the current table, then in Chinese, then the default, then the key", async () => {
    const { default: i18n, loadPageTexts } = await loadFresh();
    await loadPageTexts();
    // Some keys are missing from a table on purpose: typed as keys for the lookup all the same.
    const cases: { lng: string; key: string; defaultValue?: string; want: string }[] = [
      { lng: "en-US", key: "common.version", want: "Version" },
      { lng: "en-US", key: "settings.websearch.error", want: "错误" },
      { lng: "en-US", key: "channels.types.telegram.name", defaultValue: "TG", want: "Telegram" },
      { lng: "zh-CN", key: "settings.skills.tabs.my", defaultValue: "我的", want: "我的" },
      { lng: "zh-CN", key: "settings.skills.tabs.my", want: "settings.skills.tabs.my" },
      { lng: "en-US", key: "settings.skills.tabs.my", want: "My Skills" },
      { lng: "zh-CN", key: "chat.core_offline", defaultValue: "OpenClaw 核心服务未启动", want: "OpenClaw 核心服务未启动" },
    ];
    for (const c of cases) {
      await i18n.changeLanguage(c.lng);
      const got = c.defaultValue === undefined ? i18n.t(c.key as TextKey) : i18n.t(c.key as TextKey, { defaultValue: c.defaultValue });
      expect(got, `${c.lng} ${c.key}`).toBe(c.want);
    }
  });

  it("fills placeholders with the values exactly as given", async () => {
    const { default: i18n, loadPageTexts } = await loadFresh();
    await i18n.loadLanguages("en-US");
    await loadPageTexts();
    const zh = i18n.getFixedT("zh-CN");
    const en = i18n.getFixedT("en-US");
    expect(zh("scheduled_tasks.selected_count", { count: 3 })).toBe("已选中 3 个任务");
    expect(en("scheduled_tasks.selected_count", { count: 3 })).toBe("3 tasks selected");
    expect(en("scheduled_tasks.selected_count", { count: 1 })).toBe("1 task selected");
    const name = `<b>"Tom & Jerry"</b>`;
    expect(zh("settings.skills.delete_dialog.description", { name })).toBe(
      `确定要从系统卸载 "${name}" 吗？此操作将移除所有关联配置且无法撤销。`,
    );
    expect(en("settings.skills.management.path_copied", { path: "C:\\Users\\a&b\\skills" })).toBe(
      "Path copied to clipboard:\nC:\\Users\\a&b\\skills",
    );
    expect(zh("scheduled_tasks.summary.health_desc", { total: 10, errors: 2 })).toBe("在最近 10 次运行中出现 2 次异常");
  });

  it("counts one thing apart from many in English, and alike in Chinese", async () => {
    const { default: i18n, loadPageTexts } = await loadFresh();
    await i18n.reloadResources("en-US");
    await loadPageTexts();
    const zh = i18n.getFixedT("zh-CN");
    const en = i18n.getFixedT("en-US");
    const cases: [TextKey, number, string, string][] = [
      ["ai_config.card.models_count", 1, "1 model", "1 个模型"],
      ["ai_config.card.models_count", 2, "2 models", "2 个模型"],
      ["ai_config.card.models_count", 0, "0 models", "0 个模型"],
      ["scheduled_tasks.summary.has_running_tasks", 1, "1 task executing", "1 个任务正在执行中"],
      ["scheduled_tasks.summary.has_running_tasks", 3, "3 tasks executing", "3 个任务正在执行中"],
      ["channels.node_count", 1, "1 active node", "1 个活跃节点"],
      ["channels.node_count", 11, "11 active nodes", "11 个活跃节点"],
    ];
    for (const [key, count, english, chinese] of cases) {
      expect(en(key, { count }), `${key} ${count}`).toBe(english);
      expect(zh(key, { count }), `${key} ${count}`).toBe(chinese);
    }
    // Every singular form of the English table is the one a count of 1 finds, and only that count.
    const singular = (table: Record<string, unknown>, prefix = ""): string[] =>
      Object.entries(table).flatMap(([name, value]) =>
        typeof value === "string" ? (name.endsWith("_one") ? [prefix + name] : []) : singular(value as Record<string, unknown>, `${prefix}${name}.`),
      );
    const keys = singular(i18n.getResourceBundle("en-US", "translation") as Record<string, unknown>) as TextKey[];
    expect(keys.length).toBeGreaterThan(10);
    for (const key of keys) {
      const base = key.slice(0, -"_one".length) as TextKey;
      expect(en(base, { count: 1 }), base).toBe(en(key, { count: 1 }));
      expect(en(base, { count: 2 }), base).not.toBe(en(key, { count: 2 }));
      expect(zh(base, { count: 1 }), base).toBe(zh(base, { count: 2 }).replace("2", "1"));
    }
  });

  // The type check knows every text: a key it lacks fails `npm test`, spelt
  // out or put together from a literal prefix. Each expected error below is
  // itself an error once the check stops seeing such a key.
  it("lets the type check see every lookup, keys put together from a prefix included", async () => {
    const { default: i18n, loadPageTexts } = await loadFresh();
    await loadPageTexts();
    const d = "dashboard.";
    expect(i18n.t(`${d}status`)).toBe("服务状态");
    // @ts-expect-error: the table has no such text
    expect(i18n.t(`${d}no_such_text`)).toBe("dashboard.no_such_text");
    // @ts-expect-error: the table has no such text
    expect(i18n.t("dashboard.no_such_text")).toBe("dashboard.no_such_text");
  });

  it("joins a list with the separator of the language shown", async () => {
    const { default: i18n, joinList } = await loadFresh();
    await i18n.reloadResources("en-US");
    expect(joinList(i18n.getFixedT("zh-CN"), ["名称", "指令"])).toBe("名称、指令");
    expect(joinList(i18n.getFixedT("en-US"), ["Name", "Command"])).toBe("Name, Command");
    expect(joinList(i18n.getFixedT("en-US"), ["Name"])).toBe("Name");
  });

  it("names pages and channels by the keys built from their ids", async () => {
    const { default: i18n, pageTitleKey, pageDescriptionKey, channelNameKey, loadPageTexts } = await loadFresh();
    await loadPageTexts();
    expect(pageTitleKey("language-test")).toBe("common.language_test");
    expect(i18n.t(pageTitleKey("language-test"))).toBe("语言测试");
    expect(i18n.t(pageDescriptionKey("language-test"))).toBe("语言支持测试页面");
    expect(i18n.t(pageTitleKey("scheduled"))).toBe("定时任务");
    expect(i18n.t(pageDescriptionKey("no-such-page"), { defaultValue: "" })).toBe("");
    expect(i18n.t(channelNameKey("feishu"), { defaultValue: "Feishu" })).toBe("飞书");
    expect(i18n.t(channelNameKey("wechat"), { defaultValue: "wechat" })).toBe("wechat");
  });

  it("offers the two languages with their menu labels", async () => {
    const { LANGUAGES, languageButtonLabel } = await loadFresh();
    expect(LANGUAGES).toEqual([
      { code: "zh-CN", label: "简体中文" },
      { code: "en-US", label: "English" },
    ]);
    expect(languageButtonLabel("zh-CN")).toBe("中文");
    expect(languageButtonLabel("en-US")).toBe("EN");
  });

  it("re-renders components that show texts when the language changes", async () => {
    const { chooseLanguage } = await loadFresh();
    function Status() {
      const { t } = useTranslation();
      return <span>{t("sidebar.status_offline")}</span>;
    }
    render(<Status />);
    expect(screen.getByText("核心暂未启动")).toBeTruthy();
    await act(() => chooseLanguage("en-US"));
    expect(screen.getByText("Core Offline")).toBeTruthy();
    await act(() => chooseLanguage("zh-CN"));
    expect(screen.getByText("核心暂未启动")).toBeTruthy();
  });

  it("names the language shown on the document, for a screen reader's voice", async () => {
    document.documentElement.lang = "zh-CN";
    const { chooseLanguage } = await loadFresh();
    await chooseLanguage("en-US");
    expect(document.documentElement.lang).toBe("en-US");
    await chooseLanguage("zh-CN");
    expect(document.documentElement.lang).toBe("zh-CN");
  });
});
