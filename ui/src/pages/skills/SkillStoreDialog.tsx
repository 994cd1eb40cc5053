// The skill store: the registry's skills as the installed skills tool lists
// them; search and category filter the loaded list here (the back end offers
// no store search), and an install goes through the page.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, ChevronDown, Download, Loader2, RefreshCw, Search } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "@/components/ui/dialog";
import { errorText } from "@/lib/errors";
import { matchesSearch, OTHER_CATEGORY, skillsService, storeFailure, type SkillView } from "./skills-service";

/** What the back end says when a listing outlasted its 15 seconds. */
const LISTING_TIME_OUT = "获取市场列表超时（15秒）";

const STORE_LIMIT = 100;
declare const __SKILLS_REGISTRY_SITE__: string | undefined;
const registrySite = () => (typeof __SKILLS_REGISTRY_SITE__ === "string" ? __SKILLS_REGISTRY_SITE__ : "https://clawhub.ai");

type ClawhubState = "unchecked" | "installed" | "missing";

export interface SkillStoreDialogProps {
  onClose: () => void;
  onInstall: (id: string) => Promise<void>;
  onCloseAutoFocus?: (e: Event) => void;
  /** The ids of the skills already installed: their cards say so instead of offering an install. */
  installedIds?: ReadonlySet<string>;
  /** The ids of the skills being installed from elsewhere on the page: their buttons wait as for an install of their own. */
  installingIds?: ReadonlySet<string>;
}

export default function SkillStoreDialog({ onClose, onInstall, onCloseAutoFocus, installedIds, installingIds }: SkillStoreDialogProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState("all");
  const [skills, setSkills] = useState<SkillView[]>([]);
  const [loading, setLoading] = useState(true);
  const [message, setMessage] = useState<string | null>(null);
  /** The whole failure text, shown on request under the one-line message. */
  const [details, setDetails] = useState<string | null>(null);
  const [showDetails, setShowDetails] = useState(false);
  const [clawhub, setClawhub] = useState<ClawhubState>("unchecked");
  const [installing, setInstalling] = useState<Set<string>>(new Set());
  const installFirst = t("settings.skills.command_install_dialog.install_clawhub_first", { defaultValue: "ClawHub 未安装，请先安装 ClawHub" });

  const load = useCallback(async () => {
    setLoading(true);
    setMessage(null);
    setDetails(null);
    setShowDetails(false);
    try {
      setSkills(await skillsService.listMarketplace(STORE_LIMIT));
    } catch (e) {
      console.error("Failed to load marketplace skills:", e);
      const failure = storeFailure(errorText(e, t("settings.skills.load_failed")));
      setDetails(failure.details);
      if (failure.kind === "timeout") {
        // The 15 seconds are the listing's own limit: a time-out the tool
        // reports sooner is told without them.
        setMessage(t(failure.details.includes(LISTING_TIME_OUT) ? "settings.skills.store.timeout_error" : "settings.skills.shown.store_slow"));
      } else if (failure.kind === "missing") {
        setMessage(installFirst);
        setClawhub("missing");
      } else if (failure.kind === "other") {
        setMessage(`${t("common.error")}: ${failure.firstLine}`);
      } else {
        setMessage(t(`settings.skills.store.failure_${failure.kind}`));
      }
    } finally {
      setLoading(false);
    }
  }, [t, installFirst]);

  useEffect(() => {
    void (async () => {
      const present = await skillsService.clawhubInstalled();
      setClawhub(present ? "installed" : "missing");
      if (present) {
        await load();
      } else {
        setMessage(installFirst);
        setLoading(false);
      }
    })();
  }, [load, installFirst]);

  const installClawhub = async () => {
    setLoading(true);
    setMessage(t("settings.skills.installing_clawhub", { defaultValue: "正在安装 ClawHub..." }));
    try {
      await skillsService.installClawhub();
      setClawhub("installed");
      await load();
    } catch (e) {
      const failure = storeFailure(errorText(e, t("settings.skills.install_failed")));
      setDetails(failure.details);
      setMessage(`${t("settings.skills.install_failed")}: ${failure.firstLine}${t("settings.skills.store.install_manual_hint")}`);
      setLoading(false);
    }
  };

  const install = async (id: string) => {
    setInstalling((s) => new Set(s).add(id));
    try {
      await onInstall(id);
    } finally {
      setInstalling((s) => {
        const next = new Set(s);
        next.delete(id);
        return next;
      });
    }
  };

  const categories = useMemo(() => ["all", ...new Set(skills.map((s) => s.category).filter(Boolean))], [skills]);
  const shown = skills.filter((s) => (category === "all" || s.category === category) && matchesSearch(s, query.trim()));
  const stale = skills.some((s) => s.stale);
  const isInstalling = (id: string) => installing.has(id) || (installingIds?.has(id) ?? false);
  const showInstallTool = message !== null && (clawhub === "missing" || message.includes("未安装") || message.includes("command not found"));

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-testid="skill-store" className="h-[80vh] max-w-4xl p-6" onClose={onClose} onCloseAutoFocus={onCloseAutoFocus}>
        <div className="flex items-start justify-between gap-4 pr-12">
          <div className="min-w-0">
            <DialogTitle className="text-xl font-bold">{t("settings.skills.store.title", { defaultValue: "技能商店" })}</DialogTitle>
            <DialogDescription className="text-sm">{t("settings.skills.store.subtitle", { defaultValue: "从 ClawHub 发现和安装社区技能" })}</DialogDescription>
          </div>
          <div className="flex gap-2">
            <Button variant="outline" size="sm" disabled={loading || clawhub !== "installed"} onClick={() => void load()}
              title={t("settings.skills.store.retry", { defaultValue: "重试" })} data-testid="store-refresh">
              <RefreshCw size={16} className={loading ? "animate-spin" : ""} />
            </Button>
          </div>
        </div>
        <div className="mt-4 flex gap-3">
          <div className="relative flex-1">
            <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-slate-400" />
            <input className="w-full rounded-xl border border-slate-200 py-2 pl-9 pr-3 text-sm dark:border-slate-700 dark:bg-slate-800"
              placeholder={t("settings.skills.store.search_placeholder", { defaultValue: "搜索技能..." })}
              value={query} onChange={(e) => setQuery(e.target.value)} data-testid="store-search" />
          </div>
          <div className="relative">
          <select className="h-full appearance-none rounded-xl border border-slate-200 bg-white py-2 pl-3 pr-9 text-sm text-slate-900 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-100"
            value={category} onChange={(e) => setCategory(e.target.value)} aria-label={t("settings.skills.store.all_categories")} data-testid="store-category">
            {categories.map((c) => (
              <option key={c} value={c}>{c === "all" ? t("settings.skills.store.all_categories") : c === OTHER_CATEGORY ? t("settings.skills.category_other") : c}</option>
            ))}
          </select>
          <ChevronDown size={16} aria-hidden="true" className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 text-slate-500 dark:text-slate-400" />
          </div>
        </div>
        {stale && !loading && (
          <p className="mt-3 rounded-xl bg-amber-50 px-3 py-2 text-sm text-amber-700" data-testid="store-stale">
            {t("settings.skills.store.stale", { defaultValue: "刷新失败，显示的是之前缓存的列表" })}
          </p>
        )}
        <div className="mt-4 flex-1 overflow-y-auto">
          {loading ? (
            <div className="flex h-full flex-col items-center justify-center gap-3 text-slate-500 dark:text-slate-400">
              <Loader2 className="animate-spin" />
              <span>{message ?? t("settings.skills.store.loading", { defaultValue: "加载技能商店..." })}</span>
            </div>
          ) : message !== null ? (
            <div className="flex h-full flex-col items-center justify-center gap-3 text-center" data-testid="store-error">
              <p className="font-semibold">{t("settings.skills.load_failed", { defaultValue: "加载市场技能失败" })}</p>
              <p className="max-w-xl break-words text-sm text-slate-600 dark:text-slate-300" data-testid="store-error-message">{message}</p>
              {details && details !== message && (
                <div className="flex w-full max-w-2xl flex-col items-center gap-2">
                  <button type="button" className="text-xs text-slate-500 underline dark:text-slate-400" aria-expanded={showDetails}
                    onClick={() => setShowDetails((v) => !v)} data-testid="store-error-toggle">
                    {showDetails ? t("settings.skills.store.hide_details") : t("settings.skills.store.show_details")}
                  </button>
                  {showDetails && (
                    <pre className="max-h-48 w-full overflow-auto whitespace-pre-wrap break-words rounded-xl bg-slate-50 p-3 text-left font-mono text-xs text-slate-700 dark:bg-slate-800 dark:text-slate-200"
                      data-testid="store-error-details">{details}</pre>
                  )}
                </div>
              )}
              <div className="flex gap-2">
                {clawhub === "installed" && (
                  <Button variant="outline" onClick={() => void load()}>{t("settings.skills.store.retry", { defaultValue: "重试" })}</Button>
                )}
                {showInstallTool && (
                  <Button disabled={loading} onClick={() => void installClawhub()} data-testid="store-install-clawhub">
                    {t("settings.skills.store.install_clawhub", { defaultValue: "安装 ClawHub" })}
                  </Button>
                )}
              </div>
            </div>
          ) : shown.length === 0 ? (
            <div className="flex h-full flex-col items-center justify-center gap-2 text-slate-500 dark:text-slate-400" data-testid="store-empty">
              <p>{skills.length === 0
                ? t("settings.skills.store.no_results_empty", { defaultValue: "市场中暂无可用技能" })
                : query.trim()
                  ? t("settings.skills.store.no_results_query", { query, defaultValue: `未找到与 "${query}" 相关的技能` })
                  : t("settings.skills.store.no_results", { defaultValue: "未找到匹配的技能" })}</p>
              <p className="text-sm">{t("settings.skills.try_other_keywords", { defaultValue: "尝试调整搜索条件" })}</p>
            </div>
          ) : (
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
              {shown.map((s) => (
                <div key={s.id} className="flex flex-col gap-2 rounded-2xl border border-slate-200 p-4 dark:border-slate-700" data-testid={`store-card-${s.id}`}>
                  <div className="flex items-baseline justify-between gap-2">
                    <span className="font-semibold">{s.displayName}</span>
                    {s.version && <span className="text-xs text-slate-500 dark:text-slate-400">v{s.version}</span>}
                  </div>
                  <span className="text-xs text-slate-500 dark:text-slate-400">{t("settings.skills.store.by_author", { author: s.author ?? "ClawHub" })}</span>
                  <p className="line-clamp-2 text-sm text-slate-600 dark:text-slate-300">{s.description}</p>
                  <div className="mt-auto flex items-center justify-between">
                    {s.category ? <Badge>{s.category === OTHER_CATEGORY ? t("settings.skills.category_other") : s.category}</Badge> : <span />}
                    {installedIds?.has(s.id) ? (
                      <span className="flex items-center gap-1 whitespace-nowrap text-sm font-semibold text-emerald-700 dark:text-emerald-300" data-testid={`store-installed-${s.id}`}>
                        <Check size={14} aria-hidden="true" />
                        {t("settings.skills.store.installed")}
                      </span>
                    ) : (
                      <Button size="sm" disabled={isInstalling(s.id)} aria-busy={isInstalling(s.id)} onClick={() => void install(s.id).catch(() => undefined)}
                        data-testid={`store-install-${s.id}`}>
                        {isInstalling(s.id) ? <Loader2 size={14} className="animate-spin" /> : <Download size={14} />}
                        {isInstalling(s.id) ? t("settings.skills.installing", { defaultValue: "安装中..." }) : t("settings.skills.install", { defaultValue: "安装" })}
                      </Button>
                    )}
                  </div>
                </div>
              ))}
            </div>
          )}
        </div>
        <div className="mt-4 flex items-center justify-between text-sm text-slate-500 dark:text-slate-400">
          <span>{t("settings.skills.showing", { defaultValue: "显示" })} {shown.length} {t("settings.skills.skills", { defaultValue: "个技能" })}</span>
          <a href={registrySite()} target="_blank" rel="noopener noreferrer" className="text-blue-600 dark:text-blue-400">
            {t("settings.skills.visit_clawhub", { defaultValue: "访问 ClawHub" })}
          </a>
        </div>
      </DialogContent>
    </Dialog>
  );
}
