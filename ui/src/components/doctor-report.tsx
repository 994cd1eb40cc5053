// What a diagnosis check found, for the dashboard's dialog and the testing
// page alike. OpenClaw doctor's check shows its findings, the serious ones
// first, each with its fix, and its output folded away; any other check shows
// its message.
import { AlertTriangle, Info, OctagonAlert } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { DiagnosticResult, DoctorFinding } from "@/lib/commands";
import { cn } from "@/components/ui/cn";

const RANK: Record<DoctorFinding["level"], number> = { critical: 0, warning: 1, info: 2 };

const LOOK: Record<DoctorFinding["level"], string> = {
  critical: "border-rose-200 bg-rose-50 text-rose-900 dark:border-rose-500/30 dark:bg-rose-500/10 dark:text-rose-100",
  warning: "border-amber-200 bg-amber-50 text-amber-900 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-100",
  info: "border-slate-200 bg-white text-slate-700 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200",
};

/** The findings in the order to read them: critical, then warnings, then the rest, each group as OpenClaw listed it. */
export function rankedFindings(findings: DoctorFinding[]): DoctorFinding[] {
  return findings.map((f, i) => [f, i] as const).sort(([a, i], [b, j]) => RANK[a.level] - RANK[b.level] || i - j).map(([f]) => f);
}

const textBlock = "whitespace-pre-wrap font-mono text-xs [overflow-wrap:anywhere]";

export function CheckMessage({ check, className, testId }: { check: DiagnosticResult; className?: string; testId?: string }) {
  const { t } = useTranslation();
  const report = check.report;
  if (!report || report.findings.length === 0) {
    return (
      <pre data-testid={testId} className={cn("mt-2 max-h-60 overflow-y-auto", textBlock, className)}>
        {report?.plain ?? check.message}
      </pre>
    );
  }
  return (
    <div className="mt-2 space-y-2" data-testid="doctor-report">
      <ul className="space-y-2">
        {rankedFindings(report.findings).map((f, i) => (
          <li key={`${f.title}-${i}`} data-testid="doctor-finding" data-level={f.level} className={cn("rounded-xl border p-3 text-sm", LOOK[f.level])}>
            <div className="flex items-center gap-2 font-semibold">
              {f.level === "critical" ? (
                <OctagonAlert size={16} className="shrink-0" aria-hidden="true" />
              ) : f.level === "warning" ? (
                <AlertTriangle size={16} className="shrink-0" aria-hidden="true" />
              ) : (
                <Info size={16} className="shrink-0" aria-hidden="true" />
              )}
              <span className="min-w-0 [overflow-wrap:anywhere]">{f.title}</span>
              <span className="ml-auto shrink-0 whitespace-nowrap text-xs font-bold">{t(`dashboard.doctor_levels.${f.level}`)}</span>
            </div>
            {f.text && <p className="mt-1 whitespace-pre-wrap [overflow-wrap:anywhere]">{f.text}</p>}
            {f.fix && (
              <div className="mt-2" data-testid="doctor-fix">
                <div className="text-xs font-bold">{t("dashboard.doctor_fix")}</div>
                <p className={textBlock}>{f.fix}</p>
              </div>
            )}
          </li>
        ))}
      </ul>
      {report.notes.map((n) => (
        <p key={n} className="text-xs font-semibold [overflow-wrap:anywhere]">
          {n}
        </p>
      ))}
      <details data-testid="doctor-raw" className="text-xs">
        <summary className="cursor-pointer font-semibold">{t("dashboard.doctor_raw")}</summary>
        <pre className={cn("mt-2 max-h-72 overflow-auto rounded-xl bg-slate-50 p-3 text-slate-700 dark:bg-slate-950 dark:text-slate-200", textBlock)}>
          {report.plain}
        </pre>
      </details>
    </div>
  );
}
