import { memo, type RefObject } from "react";
import { CheckCircle2, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { DiagnosticResult } from "@/lib/commands";
import { CheckMessage } from "@/components/doctor-report";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/components/ui/dialog";

export interface DoctorResultsProps {
  /** The checks of the last diagnosis; null keeps the dialog closed. */
  results: DiagnosticResult[] | null;
  onClose: () => void;
  /** What had the focus when the diagnosis began (the button is disabled while it runs). */
  returnFocus?: RefObject<HTMLElement | null>;
}

/** The diagnosis as a list of checks, each with its verdict, what it found and what to do. */
export const DoctorResults = memo(function DoctorResults({ results, onClose, returnFocus }: DoctorResultsProps) {
  const { t } = useTranslation();
  const failed = results?.filter((r) => !r.passed).length ?? 0;
  return (
    <Dialog open={results !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        data-testid="doctor-results"
        className="max-w-2xl"
        onClose={onClose}
        onCloseAutoFocus={(event) => {
          const opener = returnFocus?.current;
          if (!opener?.isConnected) return;
          event.preventDefault();
          opener.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{t("dashboard.diagnose_results")}</DialogTitle>
          <DialogDescription data-testid="doctor-summary">
            {failed === 0
              ? t("dashboard.diagnose_all_passed")
              : t("dashboard.diagnose_some_failed", { count: failed })}
          </DialogDescription>
        </DialogHeader>
        <ul className="flex flex-col gap-3 overflow-y-auto px-8 pb-8">
          {results?.map((r, i) => (
            <li
              key={`${r.name}-${i}`}
              data-testid="doctor-check"
              data-passed={r.passed}
              className="rounded-2xl border border-slate-100 bg-slate-50/60 p-4 dark:border-slate-800 dark:bg-slate-800/40"
            >
              <div className="flex items-center gap-2">
                {r.passed ? (
                  <CheckCircle2 size={18} className="shrink-0 text-emerald-500" aria-hidden="true" />
                ) : (
                  <XCircle size={18} className="shrink-0 text-rose-500" aria-hidden="true" />
                )}
                <span data-testid="doctor-check-name" className="font-bold text-slate-800 dark:text-slate-100">
                  {r.name}
                </span>
                <span className={r.passed ? "ml-auto text-xs font-bold text-emerald-700 dark:text-emerald-400" : "ml-auto text-xs font-bold text-rose-700 dark:text-rose-400"}>
                  {r.passed ? t("dashboard.diagnose_passed") : t("dashboard.diagnose_not_passed")}
                </span>
              </div>
              <CheckMessage check={r} className="text-slate-600 dark:text-slate-300" />
              {r.suggestion && (
                <p data-testid="doctor-check-suggestion" className="mt-2 text-xs font-semibold text-orange-700 dark:text-orange-400">
                  {t("dashboard.diagnose_suggestion")}: {r.suggestion}
                </p>
              )}
            </li>
          ))}
        </ul>
      </DialogContent>
    </Dialog>
  );
});
