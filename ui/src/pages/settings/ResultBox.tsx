import { Callout } from "@/components/ui/callout";

export interface Outcome {
  success: boolean;
  message: string;
}

export const card = "rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-800 dark:bg-slate-900";

/** A result line: green with a tick on success, red with a cross otherwise. */
export function ResultBox({ result, testId }: { result: Outcome; testId: string }) {
  return (
    <Callout
      data-testid={testId}
      data-notice-avoid=""
      data-success={result.success}
      tone={result.success ? "success" : "error"}
      size="compact"
      className="mt-3 whitespace-pre-wrap break-words"
    >
      <span className="min-w-0">{result.message}</span>
    </Callout>
  );
}
