// The skills page's list: loaded once when the page opens, changed by
// installs and removals, and counted by kind.
import { useCallback, useEffect, useMemo, useState } from "react";
import { isDesktopShell } from "@/lib/bridge";
import { toast } from "@/stores/toast-store";
import { needsConfirmation, skillStats, skillsService, type SkillView } from "./skills-service";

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
      toast.error("加载技能列表失败");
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
        { id: name, name, displayName: name, description: "正在安装...", type: "custom", status: "installing", category: "Other", path: "" },
      ]);
      try {
        await skillsService.install(name, force);
        await loadSkills();
        toast.success("技能安装成功");
      } catch (e) {
        setSkills((list) => list.filter((s) => !(s.id === name && s.status === "installing")));
        if (!(e instanceof Error && e.message.length > 0 && !force && needsConfirmation(e.message))) {
          toast.error(e instanceof Error ? e.message : "安装技能失败");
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
      toast.success("技能已卸载");
    } catch (e) {
      toast.error("卸载技能失败");
      throw e;
    }
  }, []);

  /** A refresh says it succeeded only when the list was loaded. */
  const refreshSkills = useCallback(async () => {
    if (await loadSkills()) toast.success("技能列表已刷新");
  }, [loadSkills]);

  const stats = useMemo(() => skillStats(skills), [skills]);
  return { skills, loading, error, stats, loadSkills, installSkill, uninstallSkill, refreshSkills };
}

