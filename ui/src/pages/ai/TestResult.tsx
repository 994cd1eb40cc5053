// The connection test's result strip. A failure names each model the agent
// tried and why it failed, what to check, and folds OpenClaw's log away.
import { useTranslation } from "react-i18next";
import { CheckCircle2, XCircle } from "lucide-react";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import { failedAttempts, plainLog, reasonsToCheck, type ShownTestResult } from "./test-report";

export function TestResult({ result, onDone }: { result: ShownTestResult; onDone: () => void }) {
  const { t } = useTranslation();
  const failed = failedAttempts(result.attempts);
  const log = plainLog(result.error ?? "");
  return (
    <section
      data-testid="ai-test-result"
      data-success={result.success}
      className={cn(
        "flex items-start gap-3 rounded-2xl p-4",
        result.success
          ? "bg-emerald-50 text-emerald-800 dark:bg-emerald-500/10 dark:text-emerald-100"
          : "bg-rose-50 text-rose-800 dark:bg-rose-500/10 dark:text-rose-100",
      )}
    >
      {result.success ? <CheckCircle2 className="shrink-0" /> : <XCircle className="shrink-0" />}
      <div className="min-w-0 flex-1 space-y-2">
        <b>{t(result.success ? "ai_config.test_success" : "ai_config.test_failed")}</b>
        {result.success ? (
          <p className="text-sm">{`${t("ai_config.latency")} ${result.latency_ms}ms • ${t("ai_config.model_label")}: ${result.model}`}</p>
        ) : failed.length === 0 ? (
          <p className="whitespace-pre-wrap text-sm [overflow-wrap:anywhere]">{`${t("common.error")}: ${log || t("ai_config.unknown_error")}`}</p>
        ) : (
          <>
            <ul className="space-y-1 text-sm" data-testid="ai-test-attempts">
              {failed.map((a, i) => (
                <li key={`${a.model}-${i}`} data-testid="ai-test-attempt" data-reason={a.reason ?? "other"} className="[overflow-wrap:anywhere]">
                  <code className="font-semibold">{a.model || t("ai_config.unknown_model")}</code>
                  {": "}
                  {t(`ai_config.test_reasons.${a.reason ?? "other"}`)}
                  {a.tries > 1 && ` (${t("ai_config.test_tries", { count: a.tries })})`}
                  {a.error && <span className="opacity-80"> — {a.error}</span>}
                </li>
              ))}
            </ul>
            <div className="text-sm" data-testid="ai-test-advice">
              <p className="font-semibold">{t("ai_config.test_check_title")}</p>
              <ul className="list-disc pl-5">
                {reasonsToCheck(failed).map((r) => (
                  <li key={r}>{t(`ai_config.test_checks.${r}`)}</li>
                ))}
              </ul>
            </div>
            {log && (
              <details data-testid="ai-test-log" className="text-xs">
                <summary className="cursor-pointer font-semibold">{t("ai_config.test_show_log")}</summary>
                <pre className="mt-2 max-h-64 overflow-auto whitespace-pre-wrap rounded-xl bg-white/70 p-3 font-mono text-slate-800 [overflow-wrap:anywhere] dark:bg-slate-950 dark:text-slate-200">
                  {log}
                </pre>
              </details>
            )}
          </>
        )}
      </div>
      <KitButton variant="ghost" size="sm" className={cn(buttonVariants({ variant: "ghost", size: "sm" }), "shrink-0")} onClick={onDone}>
        {t("ai_config.complete")}
      </KitButton>
    </section>
  );
}
