// Checks the two text tables against each other and against every key the
// interface looks up: the literal t("...") calls found in the sources, and the
// keys that are built at run time from page ids, channel types and the like.
// The type check sees the rest (i18next.d.ts): a key put together from a
// literal prefix, as in t(`${d}info`), must be one of the Chinese table.
import { describe, expect, it } from "vitest";
import enUS from "@/locales/en-US.json";
import zhCN from "@/locales/zh-CN.json";
import { channelNameKey, pageDescriptionKey, pageTitleKey } from "@/i18n";

type Table = { [name: string]: string | Table };

const SECTIONS = [
  "common", "sidebar", "header", "dashboard", "chat", "setup",
  "scheduled_tasks", "channels", "ai_config", "settings", "logs", "cost",
];

// Keys that one language leaves without a text on purpose: the lookup then
// falls back to Chinese, or (for Chinese itself) to the caller's default.
const ONLY_IN_ZH = ["channels.types.telegram.name", "settings.websearch.error", "settings.websearch.error_desc"];
// The wizard's notice once the install terminal opened: Chinese words it as the
// install went (the caller's two defaults), English in one text.
const ONLY_IN_EN = ["settings.skills.tabs.my", "dashboard.install.node_terminal_opened"];

// Keys the pages look up with a default text of their own that the tables
// deliberately do not hold.
const LOOKED_UP_WITH_DEFAULT = new Set([
  "channels.types.wechat.name",
  "channels.types.dingtalk.name",
  "scheduled_tasks.edit_task",
  "scheduled_tasks.delete_task.title",
  "scheduled_tasks.delete_task.description",
  "cost.stats.average_cost",
  "cost.config.currency",
  "cost.optimizations.empty",
  "cost.pricing.empty",
  "cost.chart.day_avg",
  "cost.chart.week_avg",
  "cost.chart.month_avg",
]);

const PAGE_IDS = [
  "dashboard", "chat", "skills", "scheduled", "cost", "ai", "channels",
  "testing", "showcase", "logs", "settings", "language-test",
];

// The channel catalogue: every field's label is looked up by type and field key.
const CHANNEL_FIELDS: Record<string, string[]> = {
  telegram: ["botToken", "dmPolicy", "groupPolicy", "allowFrom"],
  whatsapp: ["sendReadReceipts", "textChunkLimit", "mediaMaxMb", "dmPolicy", "groupPolicy", "allowFrom"],
  discord: ["token", "allowBots", "dmPolicy", "allowFrom"],
  feishu: ["appId", "appSecret", "encryptKey", "verificationToken", "webhookPath", "dmPolicy", "allowFrom"],
  slack: ["token", "appToken", "dmPolicy"],
  wecom: ["corpId", "agentId", "secret", "allowFrom"],
  imessage: ["enabled"],
};
const CHANNEL_POLICIES = ["pairing", "allowlist", "open", "disabled"];
const CRON_PRESETS = ["every_5_min", "hourly", "weekday_9am", "daily_2am", "monday_9am", "monthly_1st"];
const SKILL_TYPES = ["built_in", "bundled", "custom", "remote", "unknown"];
const LEVELS = ["debug", "info", "warn", "error"];
// The causes of a failed install that the wizard and the skills page name in words of their own.
const INSTALL_CAUSES = ["offline", "unreachable", "timeout", "permission"];

function runtimeKeys(): string[] {
  const keys: string[] = [];
  for (const id of PAGE_IDS) {
    keys.push(pageTitleKey(id), pageDescriptionKey(id));
  }
  for (const [type, fields] of Object.entries(CHANNEL_FIELDS)) {
    keys.push(channelNameKey(type));
    for (const field of fields) {
      keys.push(`channels.types.${type}.fields.${field}.label`);
    }
  }
  for (const type of ["wechat", "dingtalk"]) {
    keys.push(channelNameKey(type));
  }
  for (const policy of CHANNEL_POLICIES) {
    keys.push(`channels.types.policies.${policy}`);
  }
  for (const preset of CRON_PRESETS) {
    keys.push(`scheduled_tasks.cron_presets.${preset}`, `scheduled_tasks.cron_presets.${preset}_desc`);
  }
  for (const type of SKILL_TYPES) {
    keys.push(`settings.skills.types.${type}`, `settings.skills.details.type_desc.${type}`);
  }
  for (const level of LEVELS) {
    keys.push(`logs.levels.${level}`, `settings.gateway.${level}`);
  }
  for (const cause of INSTALL_CAUSES) {
    keys.push(`dashboard.install.failure_${cause}`, `settings.skills.install_failure.${cause}`);
  }
  for (const range of ["day", "week", "month"]) {
    keys.push(`cost.ranges.${range}`, `cost.chart.${range}_avg`);
  }
  return keys;
}

function flatten(table: Table, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(table)) {
    const key = prefix + name;
    if (typeof value === "string") {
      out.set(key, value);
    } else {
      for (const [k, v] of flatten(value, key + ".")) {
        out.set(k, v);
      }
    }
  }
  return out;
}

const zh = flatten(zhCN as Table);
const en = flatten(enUS as Table);

// English tells one thing from many: beside a counted text stands its form
// for a count of 1 (i18next's "_one"), which Chinese does not need.
const SINGULAR = "_one";
function singularForm(key: string): boolean {
  const base = key.slice(0, -SINGULAR.length);
  return key.endsWith(SINGULAR) && en.has(key) && zh.has(base) && en.has(base);
}
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

// Every source file of the interface (tests aside), as text, by path.
const SOURCES = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

/** Literal keys of t("..."), i18n.t('...'), t(`...`) calls and i18nKey="..." props. */
export function literalKeys(source: string): string[] {
  const keys: string[] = [];
  const patterns = [/\bt\(\s*(["'`])([\w.-]+)\1/g, /\bi18nKey=\{?\s*(["'`])([\w.-]+)\1/g];
  for (const pattern of patterns) {
    for (const m of source.matchAll(pattern)) {
      if (m[2].includes(".")) {
        keys.push(m[2]);
      }
    }
  }
  return keys;
}

/** Keys missing from one table that are neither gaps of that language nor looked up with a default. */
function missingFrom(keys: Iterable<string>): string[] {
  const problems: string[] = [];
  for (const key of keys) {
    if (LOOKED_UP_WITH_DEFAULT.has(key)) {
      continue;
    }
    if (!zh.has(key) && !ONLY_IN_EN.includes(key)) {
      problems.push(`zh-CN lacks ${key}`);
    }
    if (!en.has(key) && !ONLY_IN_ZH.includes(key)) {
      problems.push(`en-US lacks ${key}`);
    }
  }
  return problems;
}

describe("text tables", () => {
  it("both hold the twelve sections in order", () => {
    expect(Object.keys(zhCN)).toEqual(SECTIONS);
    expect(Object.keys(enUS)).toEqual(SECTIONS);
  });

  it("differ only in the keys one language leaves without a text, and English's singular forms", () => {
    const onlyZh = [...zh.keys()].filter((k) => !en.has(k)).sort();
    const onlyEn = [...en.keys()].filter((k) => !zh.has(k) && !singularForm(k)).sort();
    expect(onlyZh).toEqual([...ONLY_IN_ZH].sort());
    expect(onlyEn).toEqual([...ONLY_IN_EN].sort());
  });

  it("give a singular form only beside a counted text of both tables, with the same placeholders", () => {
    const singular = [...en.keys()].filter((k) => k.endsWith(SINGULAR));
    expect(singular.length).toBeGreaterThan(10);
    for (const key of singular) {
      expect(singularForm(key), key).toBe(true);
      const base = key.slice(0, -SINGULAR.length);
      expect(placeholders(en.get(key)!), key).toEqual(placeholders(en.get(base)!));
      expect(en.get(base), key).toContain("{{count}}");
    }
    expect(singularForm("chat.new_chat_one")).toBe(false);
  });

  it("hold a non-empty text at every key, and the same placeholders in both languages", () => {
    const problems: string[] = [];
    for (const [key, text] of [...zh, ...en]) {
      if (text.trim() === "") {
        problems.push(`empty text at ${key}`);
      }
      if (/\{\{(?!\w+\}\})|(?<!\{\{\w+)\}\}/.test(text)) {
        problems.push(`broken placeholder at ${key}: ${text}`);
      }
    }
    for (const [key, text] of zh) {
      const other = en.get(key);
      if (other !== undefined && placeholders(text).join() !== placeholders(other).join()) {
        problems.push(`placeholders differ at ${key}: ${text} / ${other}`);
      }
    }
    expect(problems).toEqual([]);
  });

  it("are never asked for a key they lack, literal or built at run time", () => {
    expect(Object.keys(SOURCES)).toContain("./index.ts");
    const used = new Map<string, string>();
    for (const [file, source] of Object.entries(SOURCES)) {
      for (const key of literalKeys(source)) {
        used.set(key, file);
      }
    }
    const problems = missingFrom(used.keys()).map((p) => `${p} (${used.get(p.split(" ").pop()!)})`);
    expect(problems).toEqual([]);
    expect(missingFrom(runtimeKeys())).toEqual([]);
  });

  it("spots the lookups it is meant to catch", () => {
    const sample = `
      t("header.web_backend"); i18n.t('common.loading', { defaultValue: "x" });
      t(\`sidebar.port\`); <Trans i18nKey="chat.copy" />; t(\`common.\${id}\`); format("a.b"); t(name);
    `;
    expect(literalKeys(sample)).toEqual(["header.web_backend", "common.loading", "sidebar.port", "chat.copy"]);
    expect(missingFrom(["header.web_backend", "header.no_such_text", "settings.skills.tabs.my"])).toEqual([
      "zh-CN lacks header.no_such_text",
      "en-US lacks header.no_such_text",
    ]);
  });
});
