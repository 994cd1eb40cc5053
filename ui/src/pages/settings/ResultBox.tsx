import { CheckCircle2, XCircle } from "lucide-react";
import { cn } from "@/components/ui/cn";

export interface Outcome {
  success: boolean;
  message: string;
}

export const card = "rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-800 dark:bg-slate-900";

/** A result line: green with a tick on success, red with a cross otherwise. */
export function ResultBox({ result, testId }: { result: Outcome; testId: string }) {
  return (
    <div
      data-testid={testId}
      data-success={result.success}
      className={cn(
        "mt-3 flex items-start gap-2 whitespace-pre-wrap break-words rounded-lg p-3 text-sm",
        result.success
          ? "bg-emerald-50 text-emerald-800 dark:bg-emerald-900/30 dark:text-emerald-200"
          : "bg-rose-50 text-rose-800 dark:bg-rose-900/30 dark:text-rose-200",
      )}
    >
      {result.success ? <CheckCircle2 className="mt-0.5 h-4 w-4 shrink-0" /> : <XCircle className="mt-0.5 h-4 w-4 shrink-0" />}
      <span className="min-w-0">{result.message}</span>
    </div>
  );
}
