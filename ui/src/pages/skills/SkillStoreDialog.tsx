// The skill store: the registry's skills as the installed skills tool lists
// them; search and category filter the loaded list here (the back end offers
// no store search), and an install goes through the page.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Download, Loader2, RefreshCw, Search, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Badge } from "@/components/ui/badge";
import { failureText, matchesSearch, skillsService, type SkillView } from "./skills-service";

const STORE_LIMIT = 100;
declare const __SKILLS_REGISTRY_SITE__: string | undefined;
const registrySite = () => (typeof __SKILLS_REGISTRY_SITE__ === "string" ? __SKILLS_REGISTRY_SITE__ : "https://clawhub.ai");

type ClawhubState = "unchecked" | "installed" | "missing";

export interface SkillStoreDialogProps {
  onClose: () => void;
  onInstall: (id: string) => Promise<void>;
}

export default function SkillStoreDialog({ onClose, onInstall }: SkillStoreDialogProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState("all");
  const [skills, setSkills] = useState<SkillView[]>([]);
  const [loading, setLoading] = useState(true);
  const [message, setMessage] = useState<string | null>(null);
  const [clawhub, setClawhub] = useState<ClawhubState>("unchecked");
  const [installing, setInstalling] = useState<Set<string>>(new Set());
  const installFirst = t("settings.skills.command_install_dialog.install_clawhub_first", { defaultValue: "ClawHub 未安装，请先安装 ClawHub" });

  const load = useCallback(async () => {
    setLoading(true);
    setMessage(null);
    try {
      setSkills(await skillsService.listMarketplace(STORE_LIMIT));
    } catch (e) {
      console.error("Failed to load marketplace skills:", e);
      const text = failureText(e, "加载市场技能失败");
      if (text.includes("超时") || text.includes("timeout")) {
        setMessage(t("settings.skills.store.timeout_error", { defaultValue: "网络连接超时（15秒），请检查网络后重试" }));
      } else if (text.includes("未安装") || text.includes("command not found")) {
        setMessage(installFirst);
        setClawhub("missing");
      } else {
        setMessage(`${t("common.error", { defaultValue: "错误" })}: ${text}`);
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
      setMessage(
        `${t("settings.skills.install_failed", { defaultValue: "安装 ClawHub 失败" })}: ${failureText(e, "安装 ClawHub 失败")}` +
          t("settings.skills.store.install_manual_hint", { defaultValue: "。请手动运行: npm install -g clawhub" }),
      );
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
  const showInstallTool = message !== null && (clawhub === "missing" || message.includes("未安装") || message.includes("command not found"));

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-950/40 backdrop-blur-sm" onClick={onClose} data-testid="skill-store">
      <div className="flex h-[80vh] w-full max-w-4xl flex-col rounded-3xl bg-white p-6 shadow-modal dark:bg-slate-900" onClick={(e) => e.stopPropagation()}>
        <div className="flex items-start justify-between gap-4">
          <div>
            <h2 className="text-xl font-bold">{t("settings.skills.store.title", { defaultValue: "技能商店" })}</h2>
            <p className="text-sm text-slate-500">{t("settings.skills.store.subtitle", { defaultValue: "从 ClawHub 发现和安装社区技能" })}</p>
          </div>
          <div className="flex gap-2">
            <Button variant="outline" size="sm" disabled={loading || clawhub !== "installed"} onClick={() => void load()}
              title={t("settings.skills.store.retry", { defaultValue: "重试" })} data-testid="store-refresh">
              <RefreshCw size={16} className={loading ? "animate-spin" : ""} />
            </Button>
            <Button variant="ghost" size="sm" onClick={onClose} aria-label="close" data-testid="store-close">
              <X size={16} />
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
          <select className="rounded-xl border border-slate-200 px-3 text-sm dark:border-slate-700 dark:bg-slate-800" value={category} onChange={(e) => setCategory(e.target.value)}>
            {categories.map((c) => (
              <option key={c} value={c}>{c === "all" ? t("settings.skills.store.all_categories", { defaultValue: "全部分类" }) : c}</option>
            ))}
          </select>
        </div>
        {stale && !loading && (
          <p className="mt-3 rounded-xl bg-amber-50 px-3 py-2 text-sm text-amber-700" data-testid="store-stale">
            {t("settings.skills.store.stale", { defaultValue: "刷新失败，显示的是之前缓存的列表" })}
          </p>
        )}
        <div className="mt-4 flex-1 overflow-y-auto">
          {loading ? (
            <div className="flex h-full flex-col items-center justify-center gap-3 text-slate-500">
              <Loader2 className="animate-spin" />
              <span>{message ?? t("settings.skills.store.loading", { defaultValue: "加载技能商店..." })}</span>
            </div>
          ) : message !== null ? (
            <div className="flex h-full flex-col items-center justify-center gap-3 text-center" data-testid="store-error">
              <p className="font-semibold">{t("settings.skills.load_failed", { defaultValue: "加载市场技能失败" })}</p>
              <p className="text-sm text-slate-500">{message}</p>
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
            <div className="flex h-full flex-col items-center justify-center gap-2 text-slate-500" data-testid="store-empty">
              <p>{skills.length === 0
                ? t("settings.skills.store.no_results_empty", { defaultValue: "市场中暂无可用技能" })
                : query.trim()
                  ? t("settings.skills.store.no_results_query", { query, defaultValue: `未找到与 "${query}" 相关的技能` })
                  : t("settings.skills.store.no_results", { defaultValue: "未找到匹配的技能" })}</p>
              <p className="text-sm">{t("settings.skills.try_other_keywords", { defaultValue: "尝试调整搜索条件" })}</p>
            </div>
          ) : (
            <div className="grid grid-cols-2 gap-3">
              {shown.map((s) => (
                <div key={s.id} className="flex flex-col gap-2 rounded-2xl border border-slate-200 p-4 dark:border-slate-700" data-testid={`store-card-${s.id}`}>
                  <div className="flex items-baseline justify-between gap-2">
                    <span className="font-semibold">{s.displayName}</span>
                    {s.version && <span className="text-xs text-slate-400">v{s.version}</span>}
                  </div>
                  <span className="text-xs text-slate-500">by {s.author ?? "ClawHub"}</span>
                  <p className="line-clamp-2 text-sm text-slate-600 dark:text-slate-300">{s.description}</p>
                  <div className="mt-auto flex items-center justify-between">
                    {s.category ? <Badge>{s.category}</Badge> : <span />}
                    <Button size="sm" disabled={installing.has(s.id)} onClick={() => void install(s.id).catch(() => undefined)} data-testid={`store-install-${s.id}`}>
                      {installing.has(s.id) ? <Loader2 size={14} className="animate-spin" /> : <Download size={14} />}
                      {installing.has(s.id) ? t("settings.skills.installing", { defaultValue: "安装中..." }) : t("settings.skills.install", { defaultValue: "安装" })}
                    </Button>
                  </div>
                </div>
              ))}
            </div>
          )}
        </div>
        <div className="mt-4 flex items-center justify-between text-sm text-slate-500">
          <span>{t("settings.skills.showing", { defaultValue: "显示" })} {shown.length} {t("settings.skills.skills", { defaultValue: "个技能" })}</span>
          <a href={registrySite()} target="_blank" rel="noopener noreferrer" className="text-blue-600">
            {t("settings.skills.visit_clawhub", { defaultValue: "访问 ClawHub" })}
          </a>
        </div>
      </div>
    </div>
  );
}
