// A callout: the outcome of something the user started, in the colour of its
// tone with its icon, a bold title, the text, and what a tool printed folded
// away under a summary of its own. The connection test's result, the settings'
// result lines and the setup wizard's notice are each one.
import type { HTMLAttributes, ReactNode } from "react";
import { cva } from "class-variance-authority";
import { AlertCircle, CheckCircle2, Info, XCircle, type LucideIcon } from "lucide-react";
import { cn } from "./cn";

export type CalloutTone = "success" | "error" | "warning";

const callout = cva("flex items-start border", {
  variants: {
    tone: {
      success:
        "border-emerald-200 bg-emerald-50 text-emerald-800 dark:border-emerald-500/30 dark:bg-emerald-500/10 dark:text-emerald-100",
      error: "border-rose-200 bg-rose-50 text-rose-800 dark:border-rose-500/30 dark:bg-rose-500/10 dark:text-rose-100",
      warning: "border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-100",
    },
    size: {
      regular: "gap-3 rounded-2xl p-4",
      compact: "gap-2 rounded-lg p-3 text-sm",
    },
  },
  defaultVariants: { size: "regular" },
});

const ICONS: Record<"cross" | "alert" | "tick" | "info", LucideIcon> = {
  cross: XCircle,
  alert: AlertCircle,
  tick: CheckCircle2,
  info: Info,
};

/** What a tool printed, shown on request below the callout's text. */
export interface CalloutLog {
  text: string;
  summary: ReactNode;
  testId?: string;
}

export interface CalloutProps extends Omit<HTMLAttributes<HTMLElement>, "title"> {
  tone: CalloutTone;
  size?: "regular" | "compact";
  /** A cross or an alert sign for a failure, a tick for success, an "i" for a warning unless told. */
  icon?: keyof typeof ICONS;
  title?: ReactNode;
  log?: CalloutLog | null;
  /** A button at the right, such as the one that closes the callout. */
  action?: ReactNode;
}

/** The folded output of a tool, in a box that scrolls; the same in every callout and notice. */
export function FoldedLog({ log, className }: { log: CalloutLog; className?: string }) {
  return (
    <details data-testid={log.testId} className={cn("text-xs", className)}>
      <summary className="cursor-pointer font-semibold">{log.summary}</summary>
      <pre className="mt-2 max-h-64 overflow-auto whitespace-pre-wrap rounded-xl bg-white/70 p-3 font-mono text-slate-800 [overflow-wrap:anywhere] dark:bg-slate-950 dark:text-slate-200">
        {log.text}
      </pre>
    </details>
  );
}

export function Callout({ tone, size = "regular", icon, title, log, action, className, children, ...props }: CalloutProps) {
  const Icon = ICONS[icon ?? (tone === "success" ? "tick" : tone === "error" ? "cross" : "info")];
  return (
    <section className={cn(callout({ tone, size }), className)} {...props}>
      <Icon className={cn("shrink-0", size === "compact" ? "mt-0.5 h-4 w-4" : "h-6 w-6")} aria-hidden="true" />
      <div className={cn("min-w-0 flex-1", size === "regular" && "space-y-2")}>
        {title !== undefined && <p className="font-bold">{title}</p>}
        {children}
        {log && log.text && <FoldedLog log={log} />}
      </div>
      {action}
    </section>
  );
}
