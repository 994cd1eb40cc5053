// The connection test's failure as the user reads it: one line per model the
// agent tried, what to check for the reasons seen, and the log as plain text.
import type { AiTestResult, ModelAttempt } from "./models";

/** The answer as shown; a failed call has no latency to show. */
export type ShownTestResult = Omit<AiTestResult, "latency_ms"> & { latency_ms: number | null };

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

