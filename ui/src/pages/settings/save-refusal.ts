// A refused save as the user reads it: the settings OpenClaw's validator
// named, each by its field and the rule it broke, and the validator's own
// lines to fold below; any other refusal as its text.
import { SETTINGS_CARDS, type SettingField } from "./document-settings";

/** One thing the validator named: the member's key path and its words. */
export interface ToolIssue {
  path: string;
  message: string;
}

export type BrokenRule = { kind: "min" | "max" | "above" | "below"; value: string } | { kind: "number" | "other" };

export interface RefusedField {
  field: SettingField;
  rule: BrokenRule;
}

export interface SaveRefusal {
  /** The fields named, in the validator's order, each once. */
  fields: RefusedField[];
  /** The tool's words: the validator's lines, or the refusal's text. */
  tool: string;
}

// The back end's own lead of a refused save ("保存设置失败: "): the page says
// that the save failed in its own words.
const SAVE_LEAD = /^保存设置失败:\s*/;
// The validator's refusal: its lead line, then one "path: message" a line.
const VALIDATOR_LEAD = /^配置校验未通过:\s*$/;
const ISSUE = /^([A-Za-z0-9_$.[\]-]+): (.+)$/;

/** The validator's lines of a refusal; none when it is not the validator's. */
export function toolIssues(text: string): ToolIssue[] {
  const lines = text.replace(SAVE_LEAD, "").split("\n");
  if (!VALIDATOR_LEAD.test(lines[0] ?? "")) return [];
  return lines.slice(1).flatMap((line) => {
    const m = ISSUE.exec(line.trim());
    return m ? [{ path: m[1], message: m[2] }] : [];
  });
}

/** The rule a validator's message (Zod's words) says was broken. */
export function brokenRule(message: string): BrokenRule {
  const bound = /expected number to be ([<>]=?)\s*(-?\d+(?:\.\d+)?)/.exec(message);
  if (bound) {
    const kind = ({ ">=": "min", ">": "above", "<=": "max", "<": "below" } as const)[bound[1] as ">=" | ">" | "<=" | "<"];
    return { kind, value: bound[2] };
  }
  if (/expected (number|integer|int)\b/i.test(message)) return { kind: "number" };
  return { kind: "other" };
}

/** The key paths a field writes. */
function pathsOf(field: SettingField): string[] {
  switch (field.kind) {
    case "choice":
      return field.options.flatMap((o) => Object.keys(o.set));
    case "fixed":
      return [];
    default:
      return [field.path];
  }
}

/** The field that writes a key path (or a member below it), if any. */
export function fieldAt(path: string): SettingField | undefined {
  for (const card of SETTINGS_CARDS) {
    for (const field of card.fields) {
      if (pathsOf(field).some((p) => path === p || path.startsWith(`${p}.`))) return field;
    }
  }
  return undefined;
}

export function readRefusal(text: string): SaveRefusal {
  const issues = toolIssues(text);
  const fields: RefusedField[] = [];
  for (const issue of issues) {
    const field = fieldAt(issue.path);
    if (field && !fields.some((f) => f.field.id === field.id)) fields.push({ field, rule: brokenRule(issue.message) });
  }
  const tool = issues.length > 0 ? issues.map((i) => `${i.path}: ${i.message}`).join("\n") : text.replace(SAVE_LEAD, "");
  return { fields, tool };
}
