import type { ReactNode } from "react";
import { AlertCircle } from "lucide-react";
import { Button } from "./button";
import { cn } from "./cn";

export interface ErrorStateAction {
  label: ReactNode;
  onClick: () => void;
  icon?: ReactNode;
  /** "primary" and "danger" keep their look; anything else is drawn as secondary. */
  variant?: string;
}

export interface ErrorStateProps {
  title: ReactNode;
  message: ReactNode;
  actions?: ErrorStateAction[];
  className?: string;
}

function actionVariant(variant: string | undefined): "primary" | "danger" | "secondary" {
  return variant === "primary" || variant === "danger" ? variant : "secondary";
}

export function ErrorState({ title, message, actions, className }: ErrorStateProps) {
  return (
    <div
      className={cn(
        "rounded-[32px] border-2 border-rose-100 bg-rose-50 p-8 dark:border-rose-500/20 dark:bg-rose-500/10",
        className,
      )}
    >
      <div className="flex items-start gap-5">
        <div className="flex h-14 w-14 shrink-0 items-center justify-center rounded-2xl border border-rose-200 bg-white dark:border-rose-500/30 dark:bg-slate-900">
          <AlertCircle size={32} className="text-rose-500" aria-hidden="true" />
        </div>
        <div className="min-w-0 flex-1">
          <h3 className="text-xl font-bold uppercase text-rose-950 dark:text-rose-200">{title}</h3>
          <p className="mt-1 text-sm font-bold text-rose-700/70 dark:text-rose-300/70">{message}</p>
          {actions && actions.length > 0 && (
            <div className="mt-5 flex flex-wrap gap-3">
              {actions.map((a, i) => (
                <Button key={i} size="sm" variant={actionVariant(a.variant)} icon={a.icon} onClick={a.onClick}>
                  {a.label}
                </Button>
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
