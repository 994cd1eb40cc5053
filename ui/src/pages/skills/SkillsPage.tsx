// The skills page: the skills installed in the agent home and its workspace,
// counted by kind, searched and filtered, their descriptions translated on
// request; removal after a confirmation, installs by name or from the store.
import { useMemo, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { Languages, Loader2, RefreshCw, Search, Store, Terminal } from "lucide-react";
import { errorText } from "@/lib/errors";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import {
  matchesCategory,
  matchesSearch,
  needsConfirmation,
  NO_DESCRIPTION,
  skillsService,
  type SkillCategory,
  type SkillView,
} from "./skills-service";
import { SkillCard } from "./SkillCard";
import { CommandInstallDialog, ConfigDialog, DetailsDrawer } from "./SkillPanels";
import { useCommandInstall } from "./useCommandInstall";
import { useSkills } from "./useSkills";
import { useSkillTranslations } from "./useSkillTranslations";
import SkillStoreDialog from "./SkillStoreDialog";

export default function SkillsPage() {
  const { t } = useTranslation();
  const { skills, loading, stats, enableSkill, disableSkill, installSkill, uninstallSkill, refreshSkills } = useSkills();
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState<SkillCategory>("all");
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [configId, setConfigId] = useState<string | null>(null);
  const [storeOpen, setStoreOpen] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [pendingRemoval, setPendingRemoval] = useState<SkillView | null>(null);
  // What opened a panel gets the focus back when it closes; a mouse click does
  // not focus a button in this web view, so the page remembers it.
  const opener = useRef<HTMLElement | null>(null);
  const rememberOpener = (e: MouseEvent) => {
    const el = (e.target as HTMLElement).closest<HTMLElement>("button,[role=button]");
    if (el && !el.closest("[role=dialog]")) opener.current = el;
  };
  const restoreFocus = (e: Event) => {
    if (opener.current?.isConnected) {
      e.preventDefault();
      opener.current.focus();
    }
  };

  // The panels show the skill as the list holds it now, so a switch shows at once.
  const details = skills.find((s) => s.id === detailsId) ?? null;
  const configured = skills.find((s) => s.id === configId) ?? null;

  const listed = useMemo(
    () => skills.filter((s) => matchesCategory(s, category) && matchesSearch(s, search)),
    [skills, category, search],
  );
  const { translations, translating, batch, translateOne, translateAll, clearTranslations } = useSkillTranslations(listed);

  /** Installs, asking before a forced install when the tool refuses a flagged or present skill. */
  const install = async (name: string) => {
    try {
      await installSkill(name);
    } catch (e) {
      const text = errorText(e, "安装技能失败");
      if (!needsConfirmation(text)) throw e;
      if (!window.confirm(`${text}\n\n${t("settings.skills.confirm_force", { defaultValue: "仍要安装吗？" })}`)) throw e;
      await installSkill(name, true);
    }
  };

  const { commandOpen, command, setCommand, commandRunning, clawhub, checking, installingClawhub, checkClawhub, installClawhub, openCommand, closeCommand, runCommand } =
    useCommandInstall(install, refreshSkills);

  const openFolder = async (s: SkillView) => {
    if (!s.path) return;
    try {
      await skillsService.openFolder(s.path);
    } catch (e) {
      console.error("Failed to open skill directory:", e);
      try {
        await navigator.clipboard.writeText(s.path);
        window.alert(t("settings.skills.management.path_copied", { path: s.path, defaultValue: "路径已复制到剪贴板:\n{{path}}" }));
      } catch {
        window.alert(t("settings.skills.management.skill_path", { path: s.path, defaultValue: "技能路径:\n{{path}}" }));
      }
    }
  };

  const confirmRemoval = async () => {
    const s = pendingRemoval;
    setPendingRemoval(null);
    if (!s) return;
    setBusy(s.id);
    try {
      await uninstallSkill(s.id);
      if (detailsId === s.id) setDetailsId(null);
    } catch {
      // The hook has shown the failure.
    } finally {
      setBusy(null);
    }
  };

  const toggle = async (s: SkillView) => {
    setBusy(s.id);
    try {
      await (s.status === "enabled" ? disableSkill(s.id) : enableSkill(s.id));
    } catch {
      // The hook has shown the failure; the status stays.
    } finally {
      setBusy(null);
    }
  };

  const askRemoval = (s: SkillView) => {
    setConfigId(null);
    setPendingRemoval(s);
  };

  const cards: { id: SkillCategory; key: "all" | "workspace" | "builtin" | "installed" | "other"; count: number; color: string }[] = [
    { id: "all", key: "all", count: stats.total, color: "border-slate-400" },
    { id: "workspace", key: "workspace", count: stats.workspace, color: "border-blue-400" },
    { id: "built-in", key: "builtin", count: stats.builtin, color: "border-purple-400" },
    { id: "installed", key: "installed", count: stats.installed, color: "border-emerald-500" },
    { id: "other", key: "other", count: stats.other, color: "border-amber-400" },
  ];
  const m = "settings.skills.management.";

  return (
    <div className="flex h-full flex-col gap-4 overflow-y-auto p-6" data-testid="skills-page" onClickCapture={rememberOpener}>
      <div className="grid grid-cols-5 gap-3">
        {cards.map((c) => (
          <button key={c.id} type="button" onClick={() => setCategory(c.id)} data-testid={`skills-stat-${c.id}`}
            className={cn("min-w-0 rounded-2xl border-2 bg-white p-3 text-left dark:bg-slate-900", category === c.id ? c.color : "border-transparent")}>
            <div className="text-2xl font-bold" data-testid={`skills-count-${c.id}`}>{c.count}</div>
            <div className="truncate text-sm text-slate-500 dark:text-slate-400">{t(`settings.skills.stats.${c.key}`)}</div>
          </button>
        ))}
      </div>

      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-[240px] flex-1">
          <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-slate-400" />
          <input className="w-full rounded-xl border border-slate-200 py-2 pl-9 pr-3 text-sm dark:border-slate-700 dark:bg-slate-800"
            placeholder={t(`${m}search_placeholder`, { defaultValue: "搜索技能名称、描述..." })}
            value={search} onChange={(e) => setSearch(e.target.value)} data-testid="skills-search" />
        </div>
        <Button variant="outline" size="sm" disabled={batch !== null} onClick={() => void translateAll()} data-testid="skills-batch-translate">
          {batch ? <Loader2 size={14} className="animate-spin" /> : <Languages size={14} />}
          {batch ? `${batch.current}/${batch.total}` : t(`${m}batch_translate`, { defaultValue: "批量翻译" })}
        </Button>
        {Object.keys(translations).length > 0 && (
          <Button variant="ghost" size="sm" onClick={clearTranslations}>{t(`${m}clear_translations`, { defaultValue: "清除翻译" })}</Button>
        )}
        <Button variant="outline" size="sm" disabled={loading} onClick={() => void refreshSkills()} data-testid="skills-refresh">
          <RefreshCw size={14} className={loading ? "animate-spin" : ""} />
          {t(`${m}refresh`, { defaultValue: "刷新列表" })}
        </Button>
        <Button variant="outline" size="sm" onClick={openCommand} data-testid="skills-command-install">
          <Terminal size={14} />
          {t(`${m}command_install`, { defaultValue: "命令安装" })}
        </Button>
        <Button size="sm" onClick={() => setStoreOpen(true)} data-testid="skills-open-store">
          <Store size={14} />
          {t(`${m}browse_store`, { defaultValue: "商店浏览" })}
        </Button>
      </div>

      {loading ? (
        <div className="flex flex-1 items-center justify-center gap-2 text-slate-500 dark:text-slate-400">
          <Loader2 className="animate-spin" /> {t(`${m}loading`, { defaultValue: "加载技能列表..." })}
        </div>
      ) : listed.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-1 text-slate-500 dark:text-slate-400" data-testid="skills-empty">
          {skills.length === 0 ? (
            // Nothing is installed: no search is to blame.
            <>
              <p>{t("settings.skills.shown.none_installed")}</p>
              <p className="text-sm">{t("settings.skills.shown.none_installed_hint")}</p>
            </>
          ) : (
            <>
              <p>{t(`${m}no_skills`, { defaultValue: "未找到匹配的技能" })}</p>
              <p className="text-sm">{t(`${m}adjust_search`, { defaultValue: "尝试调整搜索条件" })}</p>
            </>
          )}
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-3 lg:grid-cols-2" data-testid="skills-list">
          {listed.map((s) => (
            <SkillCard
              key={`${s.path}|${s.id}`}
              skill={s}
              translation={translations[s.id]}
              translating={translating.has(s.id)}
              busy={busy === s.id}
              onOpen={() => setDetailsId(s.id)}
              onTranslate={() => void translateOne(s)}
              onConfigure={() => setConfigId(s.id)}
              onOpenFolder={() => void openFolder(s)}
              onUninstall={() => askRemoval(s)}
            />
          ))}
        </div>
      )}

      <DetailsDrawer skill={details} busy={details !== null && busy === details.id}
        description={details ? (translations[details.id] ?? (details.description === NO_DESCRIPTION ? t("settings.skills.no_description") : undefined)) : undefined}
        onClose={() => setDetailsId(null)} onToggle={(x) => void toggle(x)} onUninstall={askRemoval} onCloseAutoFocus={restoreFocus} />
      <ConfigDialog skill={configured} busy={configured !== null && busy === configured.id}
        onClose={() => setConfigId(null)} onToggle={(x) => void toggle(x)} onUninstall={askRemoval} onCloseAutoFocus={restoreFocus} />

      <Dialog open={pendingRemoval !== null} onOpenChange={(open) => !open && setPendingRemoval(null)}>
        <DialogContent data-testid="skill-remove-dialog" onCloseAutoFocus={restoreFocus}>
          <DialogHeader>
            <DialogTitle>{t("settings.skills.delete_dialog.title", { defaultValue: "卸载技能确认" })}</DialogTitle>
            <DialogDescription>
              {t("settings.skills.delete_dialog.description", { name: pendingRemoval?.displayName ?? "", defaultValue: "确定要从系统卸载 \"{{name}}\" 吗？此操作将移除所有关联配置且无法撤销。" })}
            </DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="ghost" onClick={() => setPendingRemoval(null)}>{t("settings.skills.delete_dialog.cancel", { defaultValue: "取消" })}</Button>
            <Button variant="danger" onClick={() => void confirmRemoval()} data-testid="skill-remove-confirm">
              {t("settings.skills.delete_dialog.confirm", { defaultValue: "确认卸载" })}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>

      <CommandInstallDialog open={commandOpen} command={command} running={commandRunning} clawhub={clawhub}
        checking={checking} installingClawhub={installingClawhub} onCommand={setCommand}
        onClose={closeCommand} onCheck={() => void checkClawhub()}
        onInstallClawhub={() => void installClawhub()} onInstall={() => void runCommand()} onCloseAutoFocus={restoreFocus} />

      {storeOpen && (
        <SkillStoreDialog
          installedIds={new Set(skills.filter((s) => s.status !== "installing").map((s) => s.id))}
          installingIds={new Set(skills.filter((s) => s.status === "installing").map((s) => s.id))}
          onCloseAutoFocus={restoreFocus}
          onClose={() => setStoreOpen(false)}
          onInstall={async (id) => {
            try {
              await install(id);
              setStoreOpen(false);
            } catch {
              // The toast has been shown; the store stays open.
            }
          }}
        />
      )}
    </div>
  );
}
