// The connection test's failure as the user reads it: one line per model the
// agent tried, what to check for the reasons seen, and the log as plain text.
import type { AIConfigSummary, AiTestResult, ModelAttempt } from "./models";

/** The answer as shown; a failed call has no latency to show. */
export type ShownTestResult = Omit<AiTestResult, "latency_ms"> & { latency_ms: number | null };

/**
 * A result as the page holds it: the answer, the primary model it tested
 * (the agent's answer names no model of its own) and the configuration it ran
 * on, the primary model and the providers as loaded.
 */
export interface HeldTestResult {
  result: ShownTestResult;
  model: string | null;
  against: string;
}

/** What a test result is about: the primary model and every provider's settings. */
export function testedAgainst(summary: AIConfigSummary): string {
  return JSON.stringify([summary.primary_model, summary.configured_providers]);
}

export type FailureReason = NonNullable<ModelAttempt["reason"]>;

const REASON_ORDER: FailureReason[] = ["refused", "unauthorized", "timeout", "other"];

/** The models that did not answer, in the order they were tried. */
export function failedAttempts(attempts: ModelAttempt[] | undefined): ModelAttempt[] {
  return (attempts ?? []).filter((a) => !a.answered);
}

/** Each reason seen once, in a fixed order: what the user checks first comes first. */
export function reasonsToCheck(attempts: ModelAttempt[]): FailureReason[] {
  const seen = new Set(attempts.map((a) => a.reason ?? "other"));
  return REASON_ORDER.filter((r) => seen.has(r));
}

