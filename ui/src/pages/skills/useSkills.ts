// The skills page's list: loaded once when the page opens, changed by
// installs and removals, and counted by kind.
import { useCallback, useEffect, useMemo, useState } from "react";
import { isDesktopShell } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import { toast } from "@/stores/toast-store";
import i18n from "@/i18n";
import { firstLine, namedToolFailure, plainLog } from "@/lib/tool-output";
import { INSTALLING_DESCRIPTION, needsConfirmation, skillStats, skillsService, type SkillView } from "./skills-service";

/**
 * A failed install, in a notice that stays until it is closed: the skill and
 * the cause in one line (one the page knows in the user's language, else the
 * first line of the refusal), and the skills tool's whole output folded below.
 */
function showInstallFailure(name: string, text: string) {
  const log = plainLog(text);
  const named = namedToolFailure(log);
  const cause = named ? i18n.t(`settings.skills.install_failure.${named}`) : firstLine(log).replace(/^安装失败:\s*/, "");
  // A refusal of one line has said everything in the notice's line.
  const details = named || log.includes("\n") ? log : undefined;
  toast.error(i18n.t("settings.skills.install_failure.title", { name, cause }), 0, details);
}

export function useSkills() {
  const [skills, setSkills] = useState<SkillView[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);

  /** True when the list was loaded. */
  const loadSkills = useCallback(async (): Promise<boolean> => {
    if (!isDesktopShell()) {
      setSkills([]);
      setError(null);
      setLoading(false);
      return true;
    }
    setLoading(true);
    setError(null);
    try {
      setSkills(await skillsService.listInstalled());
      return true;
    } catch (e) {
      const text = e instanceof Error ? e.message : "加载技能列表失败";
      setError(text);
      toast.error(i18n.t("settings.skills.toast.load_failed"));
      return false;
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadSkills();
  }, [loadSkills]);

  const installSkill = useCallback(
    async (name: string, force = false) => {
      setSkills((list) => [
        ...list,
        { id: name, name, displayName: name, description: INSTALLING_DESCRIPTION, type: "custom", status: "installing", category: "Other", path: "", config: { enabled: true } },
      ]);
      try {
        await skillsService.install(name, force);
        await loadSkills();
        toast.success(i18n.t("settings.skills.toast.installed"));
      } catch (e) {
        setSkills((list) => list.filter((s) => !(s.id === name && s.status === "installing")));
        if (!(e instanceof Error && e.message.length > 0 && !force && needsConfirmation(e.message))) {
          showInstallFailure(name, e instanceof Error ? e.message : "安装技能失败");
        }
        throw e;
      }
    },
    [loadSkills],
  );

  const uninstallSkill = useCallback(async (id: string) => {
    try {
      await skillsService.uninstall(id);
      setSkills((list) => list.filter((s) => s.id !== id));
      toast.success(i18n.t("settings.skills.toast.uninstalled"));
    } catch (e) {
      toast.error(`${i18n.t("settings.skills.toast.uninstall_failed")}: ${errorText(e)}`);
      throw e;
    }
  }, []);

  /** Stores the switch and shows the state stored; a refusal names its reason. */
  const setSkillEnabled = useCallback(async (id: string, enabled: boolean) => {
    try {
      const stored = await skillsService.setEnabled(id, enabled);
      setSkills((list) =>
        list.map((s) => (s.id === id ? { ...s, status: stored ? "enabled" : "disabled", config: { ...s.config, enabled: stored } } : s)),
      );
      toast.success(i18n.t(stored ? "settings.skills.toast.enabled" : "settings.skills.toast.disabled"));
    } catch (e) {
      const key = enabled ? "settings.skills.toast.enable_failed" : "settings.skills.toast.disable_failed";
      toast.error(`${i18n.t(key)}: ${errorText(e)}`);
      throw e;
    }
  }, []);
  const enableSkill = useCallback((id: string) => setSkillEnabled(id, true), [setSkillEnabled]);
  const disableSkill = useCallback((id: string) => setSkillEnabled(id, false), [setSkillEnabled]);

  /** Says whether the skill has a newer version; the page offers no button for it. */
  const checkSkillUpdate = useCallback(async (id: string) => {
    try {
      const answer = await skillsService.checkUpdate(id);
      if (answer) toast.info(i18n.t("settings.skills.toast.update_found", { version: typeof answer === "string" ? answer : JSON.stringify(answer) }));
      else toast.success(i18n.t("settings.skills.toast.up_to_date"));
    } catch (e) {
      toast.error(e instanceof Error ? e.message : i18n.t("settings.skills.toast.update_check_failed"));
    }
  }, []);

  /** Counts the skills with a newer version; the page offers no button for it. */
  const checkAllUpdates = useCallback(async () => {
    try {
      const updates = await skillsService.checkAllUpdates();
      if (updates.length > 0) toast.info(i18n.t("settings.skills.toast.updates_found", { count: updates.length }));
      else toast.success(i18n.t("settings.skills.toast.all_up_to_date"));
    } catch (e) {
      toast.error(e instanceof Error ? e.message : i18n.t("settings.skills.toast.update_check_failed"));
    }
  }, []);

  /** A refresh says it succeeded only when the list was loaded. */
  const refreshSkills = useCallback(async () => {
    if (await loadSkills()) toast.success(i18n.t("settings.skills.toast.refreshed"));
  }, [loadSkills]);

  const stats = useMemo(() => skillStats(skills), [skills]);
  return {
    skills,
    loading,
    error,
    stats,
    loadSkills,
    enableSkill,
    disableSkill,
    installSkill,
    uninstallSkill,
    checkSkillUpdate,
    checkAllUpdates,
    refreshSkills,
  };
}

