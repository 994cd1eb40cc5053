import { memo, useEffect, useRef } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { ChevronDown, ChevronUp, RefreshCw, Terminal } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import { lineNumber, lineTone, readableLine, type LineTone } from "./format";

export interface EngineConsoleProps {
  lines: string[];
  open: boolean;
  onToggle: () => void;
  autoRefresh: boolean;
  onAutoRefreshChange: (on: boolean) => void;
  onRefresh: () => void;
}

const TONE_CLASS: Record<LineTone, string> = {
  error: "text-rose-400",
  warn: "text-amber-300",
  info: "text-emerald-400",
  plain: "text-slate-300",
};

/** The tail of the gateway's log in a collapsible dark panel. */
export const EngineConsole = memo(function EngineConsole({ lines, open, onToggle, autoRefresh, onAutoRefreshChange, onRefresh }: EngineConsoleProps) {
  const { t } = useTranslation();
  const body = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open && body.current) {
      body.current.scrollTop = body.current.scrollHeight;
    }
  }, [lines, open]);

  return (
    <section data-testid="engine-console" data-open={open} className="overflow-hidden rounded-[28px] border border-slate-800 bg-slate-950 shadow-lg">
      <div
        role="button"
        tabIndex={0}
        data-testid="console-header"
        onClick={onToggle}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            onToggle();
          }
        }}
        className="flex cursor-pointer select-none items-center gap-3 px-5 py-4"
      >
        <div className="flex gap-1.5" aria-hidden="true">
          <span className="h-3 w-3 rounded-full bg-rose-500/80" />
          <span className="h-3 w-3 rounded-full bg-amber-400/80" />
          <span className="h-3 w-3 rounded-full bg-emerald-500/80" />
        </div>
        <Terminal size={16} className="text-slate-400" aria-hidden="true" />
        <span className="text-sm font-bold text-slate-200">{t("dashboard.engine_monitoring")}</span>
        <span data-testid="console-line-count" className="rounded-full bg-slate-800 px-2 py-0.5 text-xs font-semibold text-slate-400">
          {lines.length} {t("dashboard.lines")}
        </span>
        <div className="ml-auto flex items-center gap-3">
          {open && (
            <>
              <label className="flex items-center gap-1.5 text-xs text-slate-400" onClick={(e) => e.stopPropagation()}>
                <input
                  type="checkbox"
                  data-testid="console-auto-refresh"
                  checked={autoRefresh}
                  onChange={(e) => onAutoRefreshChange(e.target.checked)}
                  className="accent-orange-500"
                />
                {t("dashboard.auto_refresh")}
              </label>
              <button
                type="button"
                data-testid="console-refresh"
                onClick={(e) => {
                  e.stopPropagation();
                  onRefresh();
                }}
                className="flex items-center gap-1 rounded-lg px-2 py-1 text-xs text-slate-400 hover:bg-slate-800 hover:text-slate-200"
              >
                <RefreshCw size={12} aria-hidden="true" />
                {t("dashboard.manual_refresh")}
              </button>
            </>
          )}
          {open ? <ChevronUp size={18} className="text-slate-400" /> : <ChevronDown size={18} className="text-slate-400" />}
        </div>
      </div>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            key="body"
            initial={{ height: 0 }}
            animate={{ height: 400 }}
            exit={{ height: 0 }}
            transition={{ duration: 0.25 }}
            className="overflow-hidden border-t border-slate-800"
          >
            <div ref={body} data-testid="console-body" className="h-[400px] overflow-y-auto px-5 py-3 font-mono text-[13px] leading-relaxed">
              {lines.length === 0 ? (
                <div data-testid="console-empty" className="flex h-full flex-col items-center justify-center gap-3 text-slate-400">
                  <Terminal size={32} aria-hidden="true" />
                  <p>{t("dashboard.no_logs_yet")}</p>
                </div>
              ) : (
                lines.map((raw, i) => {
                  const line = readableLine(raw);
                  const tone = lineTone(line);
                  return (
                    <div key={i} data-testid="console-line" data-tone={tone} className="flex gap-3">
                      <span className="shrink-0 select-none text-slate-400">{lineNumber(i)}</span>
                      <span className={cn("min-w-0 break-all whitespace-pre-wrap", TONE_CLASS[tone])}>{line}</span>
                    </div>
                  );
                })
              )}
            </div>
          </motion.div>
        )}
      </AnimatePresence>
    </section>
  );
});
