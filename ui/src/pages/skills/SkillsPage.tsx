// The skills page: the skills installed in the agent home and its workspace,
// counted by kind, searched and filtered, their descriptions translated on
// request; removal after a confirmation, installs by name or from the store.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen, Info, Languages, Loader2, RefreshCw, Search, Settings2, Store, Terminal, Trash2 } from "lucide-react";
import { invoke } from "@/lib/bridge";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import {
  failureText,
  matchesCategory,
  matchesSearch,
  needsConfirmation,
  NO_DESCRIPTION,
  normaliseInstallCommand,
  OTHER_CATEGORY,
  skillsService,
  type SkillCategory,
  type SkillView,
} from "./skills-service";
import { CommandInstallDialog, ConfigDialog, DetailsDrawer, StatusIcon, TypeBadge, type ClawhubState } from "./SkillPanels";
import { translateBatch, translateText } from "./translate";
import { useSkills } from "./useSkills";
import SkillStoreDialog from "./SkillStoreDialog";

export const TRANSLATION_STATE_KEY = "skill-translations-state";
const TRANSLATE_OPTIONS = { sourceLanguage: "en", targetLanguage: "zh", useCache: true } as const;

function readTranslations(): Record<string, string> {
  try {
    const raw = localStorage.getItem(TRANSLATION_STATE_KEY);
    return raw ? (JSON.parse(raw) as Record<string, string>) : {};
  } catch (e) {
    console.error("Failed to load translation state:", e);
    return {};
  }
}

export default function SkillsPage() {
  const { t } = useTranslation();
  const { skills, loading, stats, enableSkill, disableSkill, installSkill, uninstallSkill, refreshSkills } = useSkills();
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState<SkillCategory>("all");
  const [detailsId, setDetailsId] = useState<string | null>(null);
  const [configId, setConfigId] = useState<string | null>(null);
  const [storeOpen, setStoreOpen] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [translations, setTranslations] = useState<Record<string, string>>(readTranslations);
  const [translating, setTranslating] = useState<Set<string>>(new Set());
  const [batch, setBatch] = useState<{ current: number; total: number } | null>(null);
  const [commandOpen, setCommandOpen] = useState(false);
  const [command, setCommand] = useState("");
  const [commandRunning, setCommandRunning] = useState(false);
  const [clawhub, setClawhub] = useState<ClawhubState>("unchecked");
  const [checking, setChecking] = useState(false);
  const [installingClawhub, setInstallingClawhub] = useState(false);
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

  useEffect(() => {
    if (Object.keys(translations).length > 0) localStorage.setItem(TRANSLATION_STATE_KEY, JSON.stringify(translations));
  }, [translations]);

  // The panels show the skill as the list holds it now, so a switch shows at once.
  const details = skills.find((s) => s.id === detailsId) ?? null;
  const configured = skills.find((s) => s.id === configId) ?? null;

  const listed = useMemo(
    () => skills.filter((s) => matchesCategory(s, category) && matchesSearch(s, search)),
    [skills, category, search],
  );

  /** Installs, asking before a forced install when the tool refuses a flagged or present skill. */
  const install = async (name: string) => {
    try {
      await installSkill(name);
    } catch (e) {
      const text = failureText(e, "安装技能失败");
      if (!needsConfirmation(text)) throw e;
      if (!window.confirm(`${text}\n\n${t("settings.skills.confirm_force", { defaultValue: "仍要安装吗？" })}`)) throw e;
      await installSkill(name, true);
    }
  };

  const translateOne = async (s: SkillView) => {
    if (translations[s.id]) {
      setTranslations(({ [s.id]: _dropped, ...rest }) => rest);
      return;
    }
    setTranslating((set) => new Set(set).add(s.id));
    try {
      const text = await translateText(s.description, TRANSLATE_OPTIONS);
      setTranslations((m) => ({ ...m, [s.id]: text }));
    } catch (e) {
      console.error("Translation failed:", e);
      window.alert(t("settings.skills.management.translate_one_failed"));
    } finally {
      setTranslating((set) => {
        const next = new Set(set);
        next.delete(s.id);
        return next;
      });
    }
  };

  const translateAll = async () => {
    if (batch) return;
    const candidates = listed.filter((s) => !translations[s.id]);
    if (candidates.length === 0) {
      window.alert(t("settings.skills.management.all_translated", { defaultValue: "所有技能已翻译" }));
      return;
    }
    if (!window.confirm(t("settings.skills.management.confirm_translate", { count: candidates.length, defaultValue: "确定要翻译 {{count}} 个技能吗？" }))) return;
    setBatch({ current: 0, total: candidates.length });
    try {
      const results = await translateBatch(candidates.map((s) => s.description), TRANSLATE_OPTIONS, (current, total) => setBatch({ current, total }));
      const done: Record<string, string> = {};
      results.forEach((r, i) => {
        if (r !== null) done[candidates[i].id] = r;
      });
      setTranslations((m) => ({ ...m, ...done }));
      window.alert(t("settings.skills.management.translate_success", { count: Object.keys(done).length, defaultValue: "成功翻译 {{count}} 个技能" }));
    } catch (e) {
      console.error("Batch translation failed:", e);
      window.alert(t("settings.skills.management.translate_failed", { defaultValue: "批量翻译失败，请稍后重试" }));
    } finally {
      setBatch(null);
    }
  };

  const clearTranslations = () => {
    if (!window.confirm(t("settings.skills.management.confirm_clear", { defaultValue: "确定要清除所有翻译吗？" }))) return;
    setTranslations({});
    localStorage.removeItem(TRANSLATION_STATE_KEY);
  };

  const openFolder = async (s: SkillView) => {
    if (!s.path) return;
    try {
      await invoke("plugin:shell|open", { path: s.path });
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

  const checkClawhub = async () => {
    setChecking(true);
    setClawhub((await skillsService.clawhubInstalled()) ? "installed" : "missing");
    setChecking(false);
  };

  const installClawhub = async () => {
    setInstallingClawhub(true);
    try {
      console.log("ClawHub installation result:", await skillsService.installClawhub());
      setClawhub("installed");
      await checkClawhub();
    } catch (e) {
      console.error("Failed to install ClawHub:", e);
      setClawhub("missing");
    } finally {
      setInstallingClawhub(false);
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

  const openCommand = () => {
    setCommandOpen(true);
    if (clawhub === "unchecked") void checkClawhub();
  };

  const runCommand = async () => {
    const d = "settings.skills.command_install_dialog.";
    if (!command.trim()) {
      window.alert(t(`${d}enter_command`, { defaultValue: "请输入安装命令" }));
      return;
    }
    if (clawhub === "missing") {
      window.alert(t(`${d}install_clawhub_first`, { defaultValue: "ClawHub 未安装，请先安装 ClawHub" }));
      return;
    }
    const name = normaliseInstallCommand(command);
    console.log("Installing skill:", name);
    setCommandRunning(true);
    try {
      await install(name);
      setCommandOpen(false);
      setCommand("");
      await refreshSkills();
    } catch (e) {
      console.log("Failed to install skill:", e);
    } finally {
      setCommandRunning(false);
    }
  };

  const cards: { id: SkillCategory; key: string; count: number; color: string }[] = [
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
        <div className="flex flex-1 items-center justify-center gap-2 text-slate-500">
          <Loader2 className="animate-spin" /> {t(`${m}loading`, { defaultValue: "加载技能列表..." })}
        </div>
      ) : listed.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-1 text-slate-500" data-testid="skills-empty">
          <p>{t(`${m}no_skills`, { defaultValue: "未找到匹配的技能" })}</p>
          <p className="text-sm">{t(`${m}adjust_search`, { defaultValue: "尝试调整搜索条件" })}</p>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-3 lg:grid-cols-2" data-testid="skills-list">
          {listed.map((s) => {
            return (
              <div key={`${s.path}|${s.id}`} role="button" tabIndex={0} onClick={() => setDetailsId(s.id)}
                onKeyDown={(e) => {
                  if ((e.key === "Enter" || e.key === " ") && e.target === e.currentTarget) {
                    e.preventDefault();
                    setDetailsId(s.id);
                  }
                }}
                data-testid={`skill-card-${s.id}`} data-status={s.status}
                className="flex min-w-0 cursor-pointer flex-col gap-2 rounded-2xl border border-slate-200 bg-white p-4 dark:border-slate-700 dark:bg-slate-900">
                <div className="flex min-w-0 flex-wrap items-center gap-2">
                  <StatusIcon status={s.status} />
                  <span className="min-w-0 break-words font-semibold">{s.displayName}</span>
                  <TypeBadge type={s.type} />
                  {s.version && <span className="text-xs text-slate-400">v{s.version}</span>}
                </div>
                <p className="break-words text-sm text-slate-600 dark:text-slate-300" data-testid={`skill-desc-${s.id}`}>{translations[s.id] ?? (s.description === NO_DESCRIPTION ? t("settings.skills.no_description") : s.description)}</p>
                <div className="flex flex-wrap items-center justify-between gap-2">
                  <Badge className="border-slate-200 text-slate-600 dark:border-slate-700 dark:text-slate-300" data-testid={`skill-category-${s.id}`}>
                    {s.category === OTHER_CATEGORY ? t("settings.skills.category_other") : s.category}
                  </Badge>
                  <div className="flex gap-1" onClick={(e) => e.stopPropagation()}>
                    <Button variant="ghost" size="sm" disabled={translating.has(s.id)} onClick={() => void translateOne(s)} data-testid={`skill-translate-${s.id}`}
                      title={translations[s.id] ? t(`${m}show_original`, { defaultValue: "显示原文" }) : t(`${m}translate_desc`, { defaultValue: "翻译描述" })}>
                      {translating.has(s.id) ? <Loader2 size={14} className="animate-spin" /> : <Languages size={14} />}
                    </Button>
                    <Button variant="ghost" size="sm" onClick={() => setConfigId(s.id)} title={t(`${m}configure`)}
                      aria-label={t(`${m}configure`)} data-testid={`skill-configure-${s.id}`}>
                      <Settings2 size={14} />
                    </Button>
                    <Button variant="ghost" size="sm" onClick={() => void openFolder(s)} title={t(`${m}open_dir`, { defaultValue: "打开技能目录" })}>
                      <FolderOpen size={14} />
                    </Button>
                    {s.type !== "built-in" && (
                      <Button variant="ghost" size="sm" disabled={busy === s.id} onClick={() => askRemoval(s)} data-testid={`skill-uninstall-${s.id}`}
                        title={t(`${m}uninstall`, { defaultValue: "卸载技能" })}>
                        <Trash2 size={14} />
                      </Button>
                    )}
                    <Button variant="ghost" size="sm" onClick={() => setDetailsId(s.id)} title={t(`${m}view_details`, { defaultValue: "查看详情" })}>
                      <Info size={14} />
                    </Button>
                  </div>
                </div>
              </div>
            );
          })}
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
        onClose={() => { setCommandOpen(false); setCommand(""); }} onCheck={() => void checkClawhub()}
        onInstallClawhub={() => void installClawhub()} onInstall={() => void runCommand()} onCloseAutoFocus={restoreFocus} />

      {storeOpen && (
        <SkillStoreDialog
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
