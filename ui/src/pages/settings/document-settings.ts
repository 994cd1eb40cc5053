// The settings cards' members of openclaw.json: each field edits the member
// at its key path; the form holds the document's values of those paths, and a
// save sends only what changed (null: the member removed, so OpenClaw uses
// its own default).
import type { JsonValue } from "@/lib/commands";
import type { TextKey } from "@/i18n";

export type FieldValue = JsonValue | undefined;
/** Key path → value; undefined: the document holds no such member. */
export type SettingsForm = Record<string, FieldValue>;

interface ChoiceOptionMembers {
  /** The members this option writes (null removes one). */
  set: Record<string, JsonValue>;
}

/** An option's label: a text key, or the label itself when `literal`. */
export type ChoiceOption = ChoiceOptionMembers & ({ label: TextKey; literal?: false } | { label: string; literal: true });

/** A number written out ("5"): a number field's placeholder may be an example value instead of a text key. */
export type NumberText = `${number}`;

export function isNumberText(text: string): text is NumberText {
  return text.trim() !== "" && !Number.isNaN(Number(text));
}

export type SettingField =
  | { kind: "switch"; id: string; label: TextKey; desc?: TextKey; path: string; on: JsonValue; off: JsonValue; defaultOn: boolean }
  | { kind: "number"; id: string; label: TextKey; help?: TextKey; path: string; integer: boolean; min?: number; max?: number; placeholder?: TextKey | NumberText; showWhen?: string }
  | { kind: "choice"; id: string; label: TextKey; desc?: TextKey; options: ChoiceOption[] }
  | { kind: "color"; id: string; label: TextKey; desc?: TextKey; path: string; fallback: string; showWhen?: string }
  | { kind: "secret"; id: string; label: TextKey; note?: TextKey; path: string; placeholder: TextKey }
  | { kind: "fixed"; id: string; label: TextKey; note: TextKey; value: string };

export interface SettingsCard {
  id: string;
  title: TextKey;
  desc: TextKey;
  fields: SettingField[];
}

const s = "settings.";
const unset = (paths: string[], label: TextKey = `${s}document.openclaw_default`): ChoiceOption => ({
  label,
  set: Object.fromEntries(paths.map((p) => [p, null])),
});
const plain = (path: string, values: ([JsonValue, TextKey] | [JsonValue, string, true])[]): ChoiceOption[] =>
  values.map((v) => (v.length === 3 ? { label: v[1], literal: true, set: { [path]: v[0] } } : { label: v[1], set: { [path]: v[0] } }));

const MEMORY = "agents.defaults.memorySearch";
const ZONES: [string, string][] = [
  ["Asia/Shanghai", "Asia/Shanghai"], ["Asia/Hong_Kong", "Hong Kong"], ["Asia/Tokyo", "Tokyo"],
  ["America/New_York", "New York"], ["America/Los_Angeles", "Los Angeles"], ["Europe/London", "London"], ["UTC", "UTC"],
];

export const SETTINGS_CARDS: SettingsCard[] = [
  {
    id: "compaction", title: `${s}compaction.title`, desc: `${s}compaction.desc`,
    fields: [
      { kind: "switch", id: "compaction-mode", label: `${s}compaction.enable`, desc: `${s}compaction.enable_desc`,
        path: "agents.defaults.compaction.mode", on: "safeguard", off: "default", defaultOn: false },
      { kind: "number", id: "compaction-floor", label: `${s}compaction.threshold`, help: `${s}compaction.threshold_help`,
        path: "agents.defaults.compaction.reserveTokensFloor", integer: true, min: 0, placeholder: `${s}compaction.threshold_placeholder` },
      { kind: "switch", id: "pruning-mode", label: `${s}compaction.pruning`, desc: `${s}compaction.pruning_desc`,
        path: "agents.defaults.contextPruning.mode", on: "cache-ttl", off: "off", defaultOn: false },
      { kind: "number", id: "pruning-keep", label: `${s}compaction.max_messages`, help: `${s}compaction.max_messages_help`,
        path: "agents.defaults.contextPruning.keepLastAssistants", integer: true, min: 0,
        placeholder: `${s}compaction.max_messages_placeholder`, showWhen: "pruning-mode" },
      { kind: "choice", id: "memory-search", label: `${s}compaction.memory_search`, desc: `${s}compaction.memory_search_desc`,
        options: [
          unset([`${MEMORY}.enabled`, `${MEMORY}.provider`]),
          { label: `${s}compaction.disabled`, set: { [`${MEMORY}.enabled`]: false, [`${MEMORY}.provider`]: null } },
          { label: "Ollama", literal: true, set: { [`${MEMORY}.enabled`]: true, [`${MEMORY}.provider`]: "ollama" } },
        ] },
    ],
  },
  {
    id: "workspace", title: `${s}workspace.title`, desc: `${s}workspace.desc`,
    fields: [
      { kind: "choice", id: "timezone", label: `${s}workspace.timezone`,
        options: [unset(["agents.defaults.userTimezone"], `${s}workspace.host_zone`),
          ...plain("agents.defaults.userTimezone", ZONES.map(([v, l]): [JsonValue, string, true] => [v, l, true]))] },
      { kind: "choice", id: "time-format", label: `${s}workspace.time_format`,
        options: [unset(["agents.defaults.timeFormat"], `${s}workspace.default_auto`),
          ...plain("agents.defaults.timeFormat", [["12", "12h (AM/PM)", true], ["24", "24h", true]])] },
    ],
  },
  {
    id: "gateway", title: `${s}gateway.title`, desc: `${s}gateway.desc`,
    fields: [
      { kind: "fixed", id: "port", label: `${s}gateway.port`, note: `${s}gateway.port_fixed`, value: "18789" },
      { kind: "choice", id: "log-level", label: `${s}gateway.log_level`,
        options: [unset(["logging.level"]),
          ...plain("logging.level", [["debug", `${s}gateway.debug`], ["info", `${s}gateway.info`], ["warn", `${s}gateway.warn`], ["error", `${s}gateway.error`]])] },
    ],
  },
  {
    id: "subagent", title: `${s}subagent.title`, desc: `${s}subagent.desc`,
    fields: [
      { kind: "number", id: "max-depth", label: `${s}subagent.max_depth`, help: `${s}security.nested_level`,
        path: "agents.defaults.subagents.maxSpawnDepth", integer: true, min: 1, max: 5, placeholder: "1" },
      { kind: "number", id: "max-children", label: `${s}subagent.max_children`, help: `${s}security.per_parent`,
        path: "agents.defaults.subagents.maxChildrenPerAgent", integer: true, min: 1, max: 20, placeholder: "5" },
      { kind: "number", id: "max-concurrent", label: `${s}subagent.max_concurrent`,
        path: "agents.defaults.subagents.maxConcurrent", integer: true, min: 1, placeholder: "1" },
      { kind: "switch", id: "attachments", label: `${s}subagent.attachments`, desc: `${s}subagent.attachments_desc`,
        path: "tools.sessions_spawn.attachments.enabled", on: true, off: false, defaultOn: false },
      { kind: "number", id: "attachments-bytes", label: `${s}subagent.max_bytes`,
        path: "tools.sessions_spawn.attachments.maxTotalBytes", integer: true, min: 1, placeholder: "5242880", showWhen: "attachments" },
    ],
  },
  {
    id: "browser", title: `${s}browser.title`, desc: `${s}browser.desc`,
    fields: [
      { kind: "switch", id: "browser", label: `${s}browser.enable`, desc: `${s}browser.enable_desc`,
        path: "browser.enabled", on: true, off: false, defaultOn: true },
      { kind: "color", id: "browser-color", label: `${s}browser.color`, desc: `${s}browser.color_desc`,
        path: "browser.color", fallback: "#F97316", showWhen: "browser" },
    ],
  },
  {
    id: "security", title: `${s}security.title`, desc: `${s}security.desc`,
    fields: [
      { kind: "choice", id: "profile", label: `${s}security.profile`, desc: `${s}security.safe_allowlist`,
        options: [unset(["tools.profile"]),
          ...plain("tools.profile", [["messaging", `${s}security.profile_messaging`], ["minimal", `${s}security.profile_minimal`],
            ["coding", `${s}security.profile_coding`], ["full", `${s}security.profile_full`]])] },
      { kind: "number", id: "pdf-pages", label: `${s}security.max_pages`, path: "agents.defaults.pdfMaxPages",
        integer: true, min: 1, placeholder: `${s}security.max_pages_placeholder` },
      { kind: "number", id: "pdf-size", label: `${s}security.max_size`, path: "agents.defaults.pdfMaxBytesMb",
        integer: false, min: 0.1, placeholder: `${s}security.max_size_placeholder` },
    ],
  },
  {
    id: "websearch", title: `${s}websearch.title`, desc: `${s}websearch.desc`,
    fields: [
      { kind: "secret", id: "brave-key", label: `${s}websearch.brave_api_key`, note: `${s}websearch.required_for_search`,
        path: "tools.web.search.apiKey", placeholder: `${s}websearch.brave_placeholder` },
    ],
  },
];

/** Every key path a card edits. */
export function settingPaths(cards: SettingsCard[] = SETTINGS_CARDS): string[] {
  const paths = new Set<string>();
  for (const card of cards) {
    for (const f of card.fields) {
      if (f.kind === "choice") f.options.forEach((o) => Object.keys(o.set).forEach((p) => paths.add(p)));
      else if (f.kind !== "fixed") paths.add(f.path);
    }
  }
  return [...paths];
}

/** The value at a dotted key path, or undefined where the document holds none. */
export function valueAt(doc: JsonValue | null, path: string): FieldValue {
  let at: FieldValue = doc ?? undefined;
  for (const key of path.split(".")) {
    if (at === null || at === undefined || typeof at !== "object" || Array.isArray(at)) {
      return undefined;
    }
    at = (at as Record<string, JsonValue>)[key];
  }
  return at === null ? undefined : at;
}

export function formFromDocument(doc: JsonValue | null): SettingsForm {
  return Object.fromEntries(settingPaths().map((p) => [p, valueAt(doc, p)]));
}

/** The members that differ from what the document holds: null for one to remove. */
export function changedMembers(before: SettingsForm, after: SettingsForm): Record<string, JsonValue> {
  const changes: Record<string, JsonValue> = {};
  for (const path of Object.keys(after)) {
    if (JSON.stringify(before[path]) !== JSON.stringify(after[path])) changes[path] = after[path] ?? null;
  }
  return changes;
}

/** Applies an option's members to the form (null: the member goes). */
export function withOption(form: SettingsForm, option: ChoiceOption): SettingsForm {
  const next = { ...form };
  for (const [path, value] of Object.entries(option.set)) next[path] = value === null ? undefined : value;
  return next;
}

/** The option the form matches, by the members each option writes; the first (OpenClaw's default) otherwise. */
export function chosenOption(form: SettingsForm, options: ChoiceOption[]): number {
  const found = options.findIndex((o) =>
    Object.entries(o.set).every(([path, value]) => (value === null ? form[path] === undefined : form[path] === value)),
  );
  return found < 0 ? 0 : found;
}

/** A switch's state: its stored value, or OpenClaw's default when none is stored. */
export function switchIsOn(field: Extract<SettingField, { kind: "switch" }>, form: SettingsForm): boolean {
  const v = form[field.path];
  return v === undefined ? field.defaultOn : v === field.on;
}

/** A number field's text read as the member's value: empty means none stored. */
export function numberFromText(text: string, integer: boolean): FieldValue {
  const trimmed = text.trim();
  if (trimmed === "") return undefined;
  const n = Number(trimmed);
  if (!Number.isFinite(n)) return undefined;
  return integer ? Math.trunc(n) : n;
}
