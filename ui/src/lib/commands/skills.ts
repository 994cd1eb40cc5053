// Skills: the installed ones, their settings and the skill store.
import { command, type NoArgs } from "./core";

/** A local skill, or one of the skill store. */
export interface InstalledSkill {
  id: string;
  name: string;
  description: string | null;
  version: string | null;
  author: string | null;
  tags: string[] | null;
  icon: string | null;
  path: string;
  content: string | null;
  /** Set when the front matter of SKILL.md does not read: why, and on which line of the file. */
  problem?: { message: string; line: number | null };
}

/** A skill's stored settings in openclaw.json; secrets come back as "***". */
export interface SkillConfigEntry {
  enabled: boolean;
  api_key: string;
  env: Record<string, string>;
}

export interface GlobalSkillsConfig {
  /** By skill id. */
  entries: Record<string, SkillConfigEntry>;
}

/** The back end's skill commands. */
export const SKILL_COMMANDS = {
  get_installed_skills: command<NoArgs, InstalledSkill[]>(),
  get_global_skills_config: command<NoArgs, GlobalSkillsConfig>(),
  toggle_skill_enabled: command<{ skillId: string; enabled: boolean }, boolean>(),
  uninstall_skill: command<{ skillId: string }, string>(),
  check_clawhub_installed: command<NoArgs, boolean>(),
  install_clawhub: command<NoArgs, string>(),
  uninstall_clawhub: command<NoArgs, string>(),
  /** `force` reinstalls over a present copy, or installs a flagged skill, once the user confirmed. */
  install_skill: command<{ skillName: string; force?: boolean }, string>(),
  /** A list served from the cache after a failed refresh carries `stale` in each record. */
  get_marketplace_skills: command<{ limit?: number | null }, (InstalledSkill & { stale?: boolean })[]>(),
};
