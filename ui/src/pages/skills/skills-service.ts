// The skills page's and the store dialog's way to the back end: each operation
// wraps one command and turns the back end's records into SkillView records.
// Commands the back end does not offer (the enable switch, the store search,
// the update checks, the tool's version) are not called: the page filters the
// loaded list itself and shows no enabled state it cannot know.
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { InstalledSkill } from "@/lib/commands";

export type SkillType = "built-in" | "bundled" | "custom" | "remote";
/** "unknown": the back end keeps no enabled state, so none is shown. */
export type SkillStatus = "unknown" | "installing" | "error";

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
  /** Served from the store's cache after a failed refresh. */
  stale?: boolean;
}

type StoreRecord = InstalledSkill & { stale?: boolean };

export const NO_DESCRIPTION = "暂无描述";
export const DESKTOP_ONLY = "浏览器预览不支持技能管理，请通过桌面端应用使用。";

export function convertBackendSkill(s: StoreRecord): SkillView {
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
    status: "unknown",
    category: s.tags && s.tags.length > 0 ? s.tags[0] : "Other",
    path: s.path,
  };
  if (s.version) view.version = s.version;
  if (s.author) view.author = s.author;
  if (s.content) view.readme = s.content;
  if (s.tags) view.tags = s.tags;
  if (s.stale) view.stale = true;
  return view;
}

/** An error's message, a text rejection itself, else the fallback. */
export function failureText(e: unknown, fallback: string): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === "object" && e !== null && typeof (e as { message?: unknown }).message === "string") {
    return (e as { message: string }).message;
  }
  if (typeof e === "string" && e) return e;
  return fallback;
}

/** The tool refused because the skill is flagged or already installed: the user may confirm a forced install. */
export function needsConfirmation(text: string): boolean {
  return text.includes("安全风险") || text.includes("Already installed");
}

export const skillsService = {
  async listInstalled(): Promise<SkillView[]> {
    if (!isDesktopShell()) return [];
    try {
      return (await invoke("get_installed_skills")).map(convertBackendSkill);
    } catch (e) {
      console.error("Failed to list skills:", e);
      throw e;
    }
  },
  async listMarketplace(limit: number): Promise<SkillView[]> {
    if (!isDesktopShell()) return [];
    try {
      return (await invoke("get_marketplace_skills", { limit })).map(convertBackendSkill);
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
      throw new Error(failureText(e, "安装技能失败"), { cause: e });
    }
  },
  async uninstall(id: string): Promise<string> {
    try {
      return await invoke("uninstall_skill", { skillId: id });
    } catch (e) {
      console.error(`Failed to uninstall skill ${id}:`, e);
      throw new Error(failureText(e, "卸载技能失败"), { cause: e });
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
  async installClawhub(): Promise<string> {
    try {
      return await invoke("install_clawhub");
    } catch (e) {
      console.error("Failed to install ClawHub:", e);
      throw new Error(failureText(e, "安装 ClawHub 失败"), { cause: e });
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

export type SkillCategory = "all" | "workspace" | "built-in" | "other";

export function matchesCategory(s: SkillView, category: SkillCategory): boolean {
  switch (category) {
    case "workspace":
      return s.type === "built-in";
    case "built-in":
      return s.type === "bundled";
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
    other: skills.filter((s) => s.type === "custom" || s.type === "remote").length,
  };
}
