// The skills page's and the store dialog's way to the back end: each operation
// wraps one command and turns the back end's records into SkillView records.
// A skill's switch is what openclaw.json stores for it. Of the commands the
// back end does not offer, the store search and the tool's version are not
// called (the page filters the loaded list itself); the update checks are, and
// end in the back end's not-found refusal.
import { invoke, isDesktopShell, unlisted } from "@/lib/bridge";
import type { GlobalSkillsConfig, InstalledSkill, SkillConfigEntry } from "@/lib/commands";
import { errorText } from "@/lib/errors";
import { firstLine, toolFailureKind, type ToolFailureKind } from "@/lib/tool-output";

export type SkillType = "built-in" | "bundled" | "custom" | "remote";
export type SkillStatus = "enabled" | "disabled" | "installing" | "error";

export interface SkillSettings {
  enabled: boolean;
  apiKey?: string;
  env?: Record<string, string>;
}

export interface SkillView {
  id: string;
  name: string;
  displayName: string;
  description: string;
  type: SkillType;
  status: SkillStatus;
  version?: string;
  author?: string;
  category: string;
  readme?: string;
  path: string;
  tags?: string[];
  config: SkillSettings;
  /** Served from the store's cache after a failed refresh. */
  stale?: boolean;
  /** Its SKILL.md's front matter does not read (the listing's description then says only "Metadata parsing failed"). */
  problem?: { message: string; line: number | null };
}

type StoreRecord = InstalledSkill & { stale?: boolean };

export const NO_DESCRIPTION = "暂无描述";
/** The description of the placeholder that stands for a skill while it is installed. */
export const INSTALLING_DESCRIPTION = "正在安装...";
export const DESKTOP_ONLY = "浏览器预览不支持技能管理，请通过桌面端应用使用。";

/** The text key of a category badge: the fallback "Other" is ours to translate, a tag is the skill's own word. */
export const OTHER_CATEGORY = "Other";

export function convertBackendSkill(s: StoreRecord, entry?: SkillConfigEntry): SkillView {
  const type: SkillType = /\.openclaw[/\\]skills/.test(s.path)
    ? "bundled"
    : s.path.includes("workspace")
      ? "built-in"
      : "custom";
  const view: SkillView = {
    id: s.id,
    name: s.id,
    displayName: s.name,
    description: s.description ? s.description : NO_DESCRIPTION,
    type,
    status: entry?.enabled === false ? "disabled" : "enabled",
    category: s.tags && s.tags.length > 0 ? s.tags[0] : OTHER_CATEGORY,
    path: s.path,
    config: entry ? { enabled: entry.enabled !== false, apiKey: entry.api_key, env: entry.env } : { enabled: true },
  };
  if (s.version) view.version = s.version;
  if (s.author) view.author = s.author;
  if (s.content) view.readme = s.content;
  if (s.tags) view.tags = s.tags;
  if (s.stale) view.stale = true;
  if (s.problem) view.problem = s.problem;
  return view;
}

/** The tool refused because the skill is flagged or already installed: the user may confirm a forced install. */
export function needsConfirmation(text: string): boolean {
  return text.includes("安全风险") || text.includes("Already installed");
}

export const skillsService = {
  async listInstalled(): Promise<SkillView[]> {
    if (!isDesktopShell()) return [];
    try {
      const skills = await invoke("get_installed_skills");
      let config: GlobalSkillsConfig = { entries: {} };
      try {
        config = await invoke("get_global_skills_config");
      } catch (e) {
        console.warn("Failed to load global config, using defaults:", e);
      }
      return skills.map((s) => convertBackendSkill(s, config.entries[s.id]));
    } catch (e) {
      console.error("Failed to list skills:", e);
      throw e;
    }
  },
  async listMarketplace(limit: number): Promise<SkillView[]> {
    if (!isDesktopShell()) return [];
    try {
      return (await invoke("get_marketplace_skills", { limit })).map((s) => convertBackendSkill(s));
    } catch (e) {
      console.error("Failed to get marketplace skills:", e);
      throw e;
    }
  },
  async install(name: string, force = false): Promise<string> {
    if (!isDesktopShell()) throw new Error("安装技能时" + DESKTOP_ONLY);
    try {
      return await invoke("install_skill", force ? { skillName: name, force } : { skillName: name });
    } catch (e) {
      console.error("Failed to install skill:", e);
      throw new Error(errorText(e, "安装技能失败"), { cause: e });
    }
  },
  /** Stores the switch; the answer is the state openclaw.json now holds. */
  async setEnabled(id: string, enabled: boolean): Promise<boolean> {
    try {
      return await invoke("toggle_skill_enabled", { skillId: id, enabled });
    } catch (e) {
      console.error(`Failed to ${enabled ? "enable" : "disable"} skill ${id}:`, e);
      throw new Error(errorText(e, enabled ? "启用技能失败" : "禁用技能失败"), { cause: e });
    }
  },
  async uninstall(id: string): Promise<string> {
    try {
      return await invoke("uninstall_skill", { skillId: id });
    } catch (e) {
      console.error(`Failed to uninstall skill ${id}:`, e);
      throw new Error(errorText(e, "卸载技能失败"), { cause: e });
    }
  },
  /** The back end's answer about the skill's newer version, if it has one. */
  async checkUpdate(id: string): Promise<unknown> {
    try {
      return await invoke(unlisted("check_skill_update"), { skillId: id });
    } catch (e) {
      console.error(`Failed to check update for skill ${id}:`, e);
      throw e;
    }
  },
  /** The skills that have a newer version. */
  async checkAllUpdates(): Promise<unknown[]> {
    try {
      const answer = await invoke(unlisted("check_all_skill_updates"));
      return Array.isArray(answer) ? answer : [];
    } catch (e) {
      console.error("Failed to check all skill updates:", e);
      throw e;
    }
  },
  async clawhubInstalled(): Promise<boolean> {
    if (!isDesktopShell()) return false;
    try {
      return await invoke("check_clawhub_installed");
    } catch (e) {
      console.error("Failed to check ClawHub installation:", e);
      return false;
    }
  },
  /** Opens a skill's folder in the file manager; a refusal is the caller's to handle. */
  async openFolder(path: string): Promise<void> {
    await invoke("plugin:shell|open", { path });
  },
  async installClawhub(): Promise<string> {
    try {
      return await invoke("install_clawhub");
    } catch (e) {
      console.error("Failed to install ClawHub:", e);
      throw new Error(errorText(e, "安装 ClawHub 失败"), { cause: e });
    }
  },
};

/** The install command typed by the user, reduced to the skill's name. */
export function normaliseInstallCommand(text: string): string {
  let s = text.trim();
  if (s.includes("--force")) s = s.replace(/\s+--force\s*$/, "").trim();
  if (s.startsWith("clawhub install ")) s = s.replace(/^clawhub\s+install\s+/, "").trim();
  const option = s.search(/\s--/);
  if (option >= 0) s = s.slice(0, option);
  return s.trim();
}

export type SkillCategory = "all" | "workspace" | "built-in" | "installed" | "other";

export function matchesCategory(s: SkillView, category: SkillCategory): boolean {
  switch (category) {
    case "workspace":
      return s.type === "built-in";
    case "built-in":
      return s.type === "bundled";
    case "installed":
      return s.status === "enabled";
    case "other":
      return s.type === "custom" || s.type === "remote";
    default:
      return true;
  }
}

/** The search looks at the display name and the untranslated description. */
export function matchesSearch(s: SkillView, search: string): boolean {
  const q = search.toLowerCase();
  return !q || s.displayName.toLowerCase().includes(q) || s.description.toLowerCase().includes(q);
}

export function skillStats(skills: SkillView[]) {
  return {
    total: skills.length,
    workspace: skills.filter((s) => s.type === "built-in").length,
    builtin: skills.filter((s) => s.type === "bundled").length,
    enabled: skills.filter((s) => s.status === "enabled").length,
    installed: skills.filter((s) => s.status === "enabled").length,
    other: skills.filter((s) => s.type === "custom" || s.type === "remote").length,
  };
}

export type StoreFailureKind = ToolFailureKind;

/** A store listing's failure as one line the user can act on, its whole text kept for the details. */
export function storeFailure(text: string): { kind: StoreFailureKind; details: string; firstLine: string } {
  return { kind: toolFailureKind(text), details: text, firstLine: firstLine(text) };
}
