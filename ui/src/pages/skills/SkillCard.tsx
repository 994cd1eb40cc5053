// A skill in the list: its state, name, kind, description and category, and
// the actions on it. The card itself opens the details.
import { useTranslation } from "react-i18next";
import { AlertTriangle, FolderOpen, Info, Languages, Loader2, Settings2, Trash2 } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { INSTALLING_DESCRIPTION, NO_DESCRIPTION, OTHER_CATEGORY, type SkillView } from "./skills-service";
import { SkillProblem, StatusIcon, TypeBadge } from "./SkillPanels";

interface SkillCardProps {
  skill: SkillView;
  /** The translated description, when one is shown. */
  translation: string | undefined;
  translating: boolean;
  busy: boolean;
  onOpen: () => void;
  onTranslate: () => void;
  onConfigure: () => void;
  onOpenFolder: () => void;
  onUninstall: () => void;
}

export function SkillCard({ skill: s, translation, translating, busy, onOpen, onTranslate, onConfigure, onOpenFolder, onUninstall }: SkillCardProps) {
  const { t } = useTranslation();
  const m = "settings.skills.management.";
  // The placeholder of a skill being installed offers nothing until the install ends.
  const installing = s.status === "installing";
  const open = () => {
    if (!installing) onOpen();
  };
  const description = installing && s.description === INSTALLING_DESCRIPTION
    ? t("settings.skills.installing_placeholder")
    : translation ?? (s.description === NO_DESCRIPTION ? t("settings.skills.no_description") : s.description);
  return (
    <div role="button" tabIndex={installing ? -1 : 0} aria-disabled={installing || undefined} aria-busy={installing || undefined} onClick={open}
      onKeyDown={(e) => {
        if ((e.key === "Enter" || e.key === " ") && e.target === e.currentTarget) {
          e.preventDefault();
          open();
        }
      }}
      data-testid={`skill-card-${s.id}`} data-status={s.status}
      className={cn("flex min-w-0 flex-col gap-2 rounded-2xl border border-slate-200 bg-white p-4 dark:border-slate-700 dark:bg-slate-900",
        installing ? "cursor-progress" : "cursor-pointer")}>
      <div className="flex min-w-0 flex-wrap items-center gap-2">
        {s.problem ? (
          <AlertTriangle size={14} className="shrink-0 text-amber-600 dark:text-amber-400" aria-label={t("settings.skills.problem.title")} />
        ) : (
          <StatusIcon status={s.status} />
        )}
        <span className="min-w-0 break-words font-semibold">{s.displayName}</span>
        <TypeBadge type={s.type} />
        {s.version && <span className="text-xs text-slate-500 dark:text-slate-400">v{s.version}</span>}
      </div>
      {s.problem ? (
        <SkillProblem skill={s} />
      ) : (
        <p className="break-words text-sm text-slate-600 dark:text-slate-300" data-testid={`skill-desc-${s.id}`}>{description}</p>
      )}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <Badge className="border-slate-200 text-slate-600 dark:border-slate-700 dark:text-slate-300" data-testid={`skill-category-${s.id}`}>
          {/* A skill without a tag of its own is not one of the "其他技能" the tile counts. */}
          {s.category === OTHER_CATEGORY ? t("settings.skills.shown.uncategorized") : s.category}
        </Badge>
        <div className="flex gap-1" onClick={(e) => e.stopPropagation()}>
          <Button variant="ghost" size="sm" disabled={translating || installing} onClick={onTranslate} data-testid={`skill-translate-${s.id}`}
            title={translation ? t(`${m}show_original`, { defaultValue: "显示原文" }) : t(`${m}translate_desc`, { defaultValue: "翻译描述" })}>
            {translating ? <Loader2 size={14} className="animate-spin" /> : <Languages size={14} />}
          </Button>
          <Button variant="ghost" size="sm" disabled={installing} onClick={onConfigure} title={t(`${m}configure`)}
            aria-label={t(`${m}configure`)} data-testid={`skill-configure-${s.id}`}>
            <Settings2 size={14} />
          </Button>
          <Button variant="ghost" size="sm" disabled={installing} onClick={onOpenFolder} title={t(`${m}open_dir`, { defaultValue: "打开技能目录" })}>
            <FolderOpen size={14} />
          </Button>
          {s.type !== "built-in" && (
            <Button variant="ghost" size="sm" disabled={busy || installing} onClick={onUninstall} data-testid={`skill-uninstall-${s.id}`}
              title={t(`${m}uninstall`, { defaultValue: "卸载技能" })}>
              <Trash2 size={14} />
            </Button>
          )}
          <Button variant="ghost" size="sm" disabled={installing} onClick={onOpen} title={t(`${m}view_details`, { defaultValue: "查看详情" })}>
            <Info size={14} />
          </Button>
        </div>
      </div>
    </div>
  );
}
