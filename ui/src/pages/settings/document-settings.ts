// What the settings cards show: each value read from the agent's own
// configuration document, where the document holds it.
import type { JsonValue } from "@/lib/commands";

export interface SettingRow {
  /** Text key of the row's label. */
  label: string;
  /** The key path in openclaw.json. */
  path: string;
  secret?: boolean;
}

export interface SettingsCard {
  id: string;
  title: string;
  desc: string;
  rows: SettingRow[];
}

export const SETTINGS_CARDS: SettingsCard[] = [
  {
    id: "compaction",
    title: "settings.compaction.title",
    desc: "settings.compaction.desc",
    rows: [
      { label: "settings.compaction.enable", path: "agents.defaults.compaction.mode" },
      { label: "settings.compaction.pruning", path: "agents.defaults.contextPruning.mode" },
      { label: "settings.compaction.memory_search", path: "agents.defaults.memorySearch.provider" },
    ],
  },
  {
    id: "workspace",
    title: "settings.workspace.title",
    desc: "settings.workspace.desc",
    rows: [
      { label: "settings.workspace.timezone", path: "agents.defaults.userTimezone" },
      { label: "settings.workspace.time_format", path: "agents.defaults.timeFormat" },
    ],
  },
  {
    id: "gateway",
    title: "settings.gateway.title",
    desc: "settings.gateway.desc",
    rows: [
      { label: "settings.gateway.port", path: "gateway.port" },
      { label: "settings.gateway.log_level", path: "logging.level" },
    ],
  },
  {
    id: "subagent",
    title: "settings.subagent.title",
    desc: "settings.subagent.desc",
    rows: [
      { label: "settings.subagent.max_depth", path: "agents.defaults.subagents.maxSpawnDepth" },
      { label: "settings.subagent.max_children", path: "agents.defaults.subagents.maxChildrenPerAgent" },
      { label: "settings.subagent.max_concurrent", path: "agents.defaults.subagents.maxConcurrent" },
    ],
  },
  {
    id: "browser",
    title: "settings.browser.title",
    desc: "settings.browser.desc",
    rows: [
      { label: "settings.browser.enable", path: "browser.enabled" },
      { label: "settings.browser.color", path: "browser.color" },
    ],
  },
  {
    id: "security",
    title: "settings.security.title",
    desc: "settings.security.desc",
    rows: [
      { label: "settings.security.profile", path: "tools.profile" },
      { label: "settings.security.max_pages", path: "agents.defaults.pdfMaxPages" },
      { label: "settings.security.max_size", path: "agents.defaults.pdfMaxBytesMb" },
    ],
  },
  {
    id: "websearch",
    title: "settings.websearch.title",
    desc: "settings.websearch.desc",
    rows: [{ label: "settings.websearch.brave_api_key", path: "tools.web.search.apiKey", secret: true }],
  },
];

/** The value at a dotted key path, or undefined where the document holds none. */
export function valueAt(doc: JsonValue | null, path: string): JsonValue | undefined {
  let at: JsonValue | undefined = doc ?? undefined;
  for (const key of path.split(".")) {
    if (at === null || at === undefined || typeof at !== "object" || Array.isArray(at)) {
      return undefined;
    }
    at = (at as Record<string, JsonValue>)[key];
  }
  return at;
}

/** How a value shows: texts as they are, others as JSON; secrets masked; none for a missing value. */
export function shownValue(value: JsonValue | undefined, secret = false): string | null {
  if (value === undefined || value === null) {
    return null;
  }
  if (secret) {
    return "••••••••";
  }
  return typeof value === "string" ? value : JSON.stringify(value);
}
