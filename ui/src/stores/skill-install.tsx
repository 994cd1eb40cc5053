// The skill installations under way, kept above the pages by the frame so
// that an installation's record outlives a change of page. Every change
// replaces the map by a changed copy, so readers see each change.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export type SkillInstallStatus = "installing" | "completed" | "error";

export interface SkillInstallation {
  skillId: string;
  skillName: string;
  /** 0 to 100. */
  progress: number;
  status: SkillInstallStatus;
  /** Milliseconds since the Unix epoch. */
  startTime: number;
  endTime?: number;
  error?: string;
}

export interface SkillInstallState {
  installations: ReadonlyMap<string, SkillInstallation>;
  /** A fresh record at 0 %, replacing any earlier one of the skill. */
  startInstallation: (skillId: string, skillName: string) => void;
  /** Rounded and held within 0 to 100; nothing for a skill without a record. */
  updateProgress: (skillId: string, progress: number) => void;
  completeInstallation: (skillId: string) => void;
  failInstallation: (skillId: string, error: string) => void;
  clearInstallation: (skillId: string) => void;
  clearAll: () => void;
  isInstalling: (skillId: string) => boolean;
  getProgress: (skillId: string) => number;
}

export const SkillInstallContext = createContext<SkillInstallState | null>(null);

type Installations = ReadonlyMap<string, SkillInstallation>;

/** The map with the skill's record changed; the same map when the skill has none. */
function changed(map: Installations, skillId: string, change: (r: SkillInstallation) => SkillInstallation): Installations {
  const record = map.get(skillId);
  if (record === undefined) return map;
  return new Map(map).set(skillId, change(record));
}

export function SkillInstallProvider({ children }: { children: ReactNode }) {
  const [installations, setInstallations] = useState<Installations>(() => new Map());

  const startInstallation = useCallback((skillId: string, skillName: string) => {
    setInstallations((map) =>
      new Map(map).set(skillId, { skillId, skillName, progress: 0, status: "installing", startTime: Date.now() }),
    );
  }, []);
  const updateProgress = useCallback((skillId: string, progress: number) => {
    setInstallations((map) => changed(map, skillId, (r) => ({ ...r, progress: Math.min(100, Math.max(0, Math.round(progress))) })));
  }, []);
  const completeInstallation = useCallback((skillId: string) => {
    setInstallations((map) => changed(map, skillId, (r) => ({ ...r, progress: 100, status: "completed", endTime: Date.now() })));
  }, []);
  const failInstallation = useCallback((skillId: string, error: string) => {
    setInstallations((map) => changed(map, skillId, (r) => ({ ...r, status: "error", error, endTime: Date.now() })));
  }, []);
  const clearInstallation = useCallback((skillId: string) => {
    setInstallations((map) => {
      if (!map.has(skillId)) return map;
      const next = new Map(map);
      next.delete(skillId);
      return next;
    });
  }, []);
  const clearAll = useCallback(() => setInstallations((map) => (map.size === 0 ? map : new Map())), []);

  const value = useMemo<SkillInstallState>(
    () => ({
      installations,
      startInstallation,
      updateProgress,
      completeInstallation,
      failInstallation,
      clearInstallation,
      clearAll,
      isInstalling: (skillId) => installations.get(skillId)?.status === "installing",
      getProgress: (skillId) => installations.get(skillId)?.progress ?? 0,
    }),
    [installations, startInstallation, updateProgress, completeInstallation, failInstallation, clearInstallation, clearAll],
  );
  return <SkillInstallContext.Provider value={value}>{children}</SkillInstallContext.Provider>;
}

/** The installations and their operations; only below the frame's provider. */
export function useSkillInstall(): SkillInstallState {
  const value = useContext(SkillInstallContext);
  if (value === null) throw new Error("useSkillInstall is used outside SkillInstallProvider");
  return value;
}
