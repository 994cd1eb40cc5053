import type { ReactNode } from "react";
import { Button } from "./button";
import { cn } from "./cn";

export interface StateAction {
  label: ReactNode;
  onClick: () => void;
  icon?: ReactNode;
}

export interface EmptyStateProps {
  icon: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: StateAction;
  className?: string;
}

export function EmptyState({ icon, title, description, action, className }: EmptyStateProps) {
  return (
    <div data-testid="empty-state" className={cn("group flex flex-col items-center justify-center py-20 text-center", className)}>
      <div
        className={
          "mb-6 flex h-24 w-24 items-center justify-center rounded-[32px] border border-slate-100 bg-slate-50 " +
          "text-slate-200 shadow-inner transition-all group-hover:scale-110 group-hover:text-orange-500 " +
          "dark:border-slate-800 dark:bg-slate-800/50 dark:text-slate-600"
        }
      >
        {icon}
      </div>
      <h3 className="text-xl font-bold uppercase text-slate-900 dark:text-white">{title}</h3>
      {description != null && (
        <p className="mt-2 max-w-sm text-sm font-medium text-slate-400">{description}</p>
      )}
      {action && (
        <Button
          className="mt-8 h-12 text-[11px] uppercase tracking-widest"
          icon={action.icon}
          onClick={action.onClick}
        >
          {action.label}
        </Button>
      )}
    </div>
  );
}
