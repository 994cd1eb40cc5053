// The interface's own log: LogStore's entries, filtered, counted, followed,
// cleared and exported.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Download, Filter, RefreshCw, Trash2 } from "lucide-react";
import { logStore, moduleColour, type UiLogEntry } from "@/lib/logger";
import { cn } from "@/components/ui/cn";
import { useDownloadNotices } from "./useDownloadNotices";
import { argsLine, exportFileName, exportText, modulesOf, shownEntries, type LevelFilter } from "./log-lines";

const LEVEL_BADGE: Record<string, string> = {
  debug: "bg-slate-500/20 text-slate-300",
  info: "bg-emerald-500/20 text-emerald-300",
  warn: "bg-brand-500/20 text-brand-300",
  error: "bg-rose-500/20 text-rose-300",
};
const LEVEL_ROW: Record<string, string> = {
  debug: "bg-slate-500/5",
  info: "bg-emerald-500/5",
  warn: "bg-brand-500/5",
  error: "bg-rose-500/5",
};

function timeWithMillis(date: Date, language: string): string {
  const clock = date.toLocaleTimeString(language, { hour12: false, hour: "2-digit", minute: "2-digit", second: "2-digit" });
  return `${clock}.${String(date.getMilliseconds()).padStart(3, "0")}`;
}

export default function LogsPage() {
  const { t, i18n } = useTranslation();
  const [entries, setEntries] = useState<UiLogEntry[]>(() => logStore.getAll());
  const [level, setLevel] = useState<LevelFilter>("all");
  const [module, setModule] = useState("all");
  const [autoScroll, setAutoScroll] = useState(true);
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setEntries(logStore.getAll());
    return logStore.subscribe(() => setEntries(logStore.getAll()));
  }, []);

  const shown = useMemo(() => shownEntries(entries, level, module), [entries, level, module]);
  const modules = useMemo(() => modulesOf(entries), [entries]);
  const errors = entries.filter((e) => e.level === "error").length;
  const warnings = entries.filter((e) => e.level === "warn").length;

  useEffect(() => {
    if (autoScroll) {
      end.current?.scrollIntoView?.({ behavior: "smooth" });
    }
  }, [shown, autoScroll]);

  const { expectDownload } = useDownloadNotices();

  const exportLogs = async () => {
    const blob = new Blob([exportText(shown, i18n.language)], { type: "text/plain" });
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    const name = exportFileName(new Date());
    await expectDownload(name);
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    URL.revokeObjectURL(url);
  };

  const select = "rounded-lg border border-slate-200 bg-white px-2 py-1 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100";
  const iconButton = "rounded-lg p-2 text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800";

  return (
    <div className="flex h-full flex-col gap-4 p-6" data-testid="logs-page">
      <div className="flex flex-wrap items-center gap-3 rounded-xl border border-slate-200 bg-white p-3 dark:border-slate-800 dark:bg-slate-900">
        <Filter className="h-4 w-4 text-slate-400" />
        <select data-testid="logs-level" aria-label={t("logs.filter_level")} className={select} value={level} onChange={(e) => setLevel(e.target.value as LevelFilter)}>
          <option value="all">{t("logs.all_levels")}</option>
          {(["debug", "info", "warn", "error"] as const).map((l) => (
            <option key={l} value={l}>{t(`logs.levels.${l}`)}</option>
          ))}
        </select>
        <select data-testid="logs-module" aria-label={t("logs.filter_module")} className={select} value={module} onChange={(e) => setModule(e.target.value)}>
          <option value="all">{t("logs.all_modules")}</option>
          {modules.map((m) => (
            <option key={m} value={m}>{m}</option>
          ))}
        </select>
        <span data-testid="logs-count" className="text-sm text-slate-500 dark:text-slate-400">
          {t("logs.statistics.records", { filtered: shown.length, total: entries.length })}
        </span>
        <span className="text-sm text-rose-700 dark:text-rose-400">{errors} {t("logs.statistics.errors")}</span>
        <span className="text-sm text-brand-700 dark:text-brand-400">{warnings} {t("logs.statistics.warnings")}</span>
        <label className="ml-auto flex items-center gap-1 text-sm text-slate-600 dark:text-slate-300">
          <input type="checkbox" checked={autoScroll} onChange={(e) => setAutoScroll(e.target.checked)} />
          {t("logs.actions.auto_scroll")}
        </label>
        <button type="button" data-testid="logs-export" title={t("logs.actions.export")} className={iconButton} onClick={() => void exportLogs()}>
          <Download className="h-4 w-4" />
        </button>
        <button type="button" title={t("logs.actions.refresh")} className={iconButton} onClick={() => setEntries(logStore.getAll())}>
          <RefreshCw className="h-4 w-4" />
        </button>
        <button type="button" data-testid="logs-clear" title={t("logs.actions.clear")} className={iconButton} onClick={() => logStore.clear()}>
          <Trash2 className="h-4 w-4" />
        </button>
      </div>
      <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-slate-800">
        <div className="border-b border-slate-800 bg-slate-900 px-4 py-2 text-sm font-medium text-slate-200">{t("logs.title")}</div>
        <div className="flex-1 overflow-auto p-3 font-mono text-[11px]" style={{ background: "#0f172a" }} data-testid="logs-panel">
          {shown.length === 0 ? (
            <div className="py-10 text-center text-slate-400">{t("logs.empty")}</div>
          ) : (
            shown.map((e) => {
              const args = e.args.length > 0 ? argsLine(e.args) : "";
              return (
                <div key={e.id} data-testid="log-row" data-level={e.level} data-module={e.module} className={cn("mb-0.5 rounded px-2 py-0.5", LEVEL_ROW[e.level])}>
                  <span className="text-slate-400">{timeWithMillis(e.timestamp, i18n.language)}</span>{" "}
                  <span className={cn("rounded px-1 uppercase", LEVEL_BADGE[e.level])}>{e.level}</span>{" "}
                  <span style={{ color: moduleColour(e.module) }}>[{e.module}]</span>{" "}
                  <span className="whitespace-pre-wrap text-slate-200">{e.message}</span>
                  {args !== "" && (
                    <div className="whitespace-pre-wrap pl-4 text-slate-400">{args ?? t("logs.serialize_error")}</div>
                  )}
                </div>
              );
            })
          )}
          <div ref={end} />
        </div>
      </div>
    </div>
  );
}
