// The connection test's result strip. A failure names each model the agent
// tried and why it failed, what to check, and folds OpenClaw's log away.
import { useTranslation } from "react-i18next";
import { buttonVariants } from "@/components/ui/button";
import { Callout } from "@/components/ui/callout";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import { plainLog } from "@/lib/tool-output";
import { failedAttempts, reasonsToCheck, type HeldTestResult } from "./test-report";

export function TestResult({ held, onDone }: { held: HeldTestResult; onDone: () => void }) {
  const { t } = useTranslation();
  const { result } = held;
  // The model tested: the primary model when the test ran.
  const model = held.model ?? result.model;
  const failed = failedAttempts(result.attempts);
  const log = plainLog(result.error ?? "");
  return (
    <Callout
      data-testid="ai-test-result"
      data-notice-avoid=""
      data-success={result.success}
      data-model={model}
      tone={result.success ? "success" : "error"}
      title={t(result.success ? "ai_config.test_success" : "ai_config.test_failed")}
      log={!result.success && failed.length > 0 ? { text: log, summary: t("ai_config.test_show_log"), testId: "ai-test-log" } : null}
      action={
        <KitButton variant="ghost" size="sm" className={cn(buttonVariants({ variant: "ghost", size: "sm" }), "shrink-0")} onClick={onDone}>
          {t("ai_config.complete")}
        </KitButton>
      }
    >
      {result.success ? (
        <p className="text-sm">{`${t("ai_config.latency")} ${result.latency_ms}ms • ${t("ai_config.model_label")}: ${model}`}</p>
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
        </>
      )}
    </Callout>
  );
}
