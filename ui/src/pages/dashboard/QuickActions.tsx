import { memo, type ReactNode } from "react";
import { Loader2, Play, RotateCw, Square, Stethoscope } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import type { EnvironmentStatus, ServiceStatus } from "@/lib/commands";
import { useServiceStatusStore } from "@/stores/service-status";

export interface QuickActionsProps {
  status: ServiceStatus | null;
  envStatus: EnvironmentStatus | null;
  busy: boolean;
  onStart: () => void;
  onStop: () => void;
  onRestart: () => void;
  onDiagnose: () => void;
}

const TILE =
  "flex h-28 flex-col items-center justify-center gap-3 rounded-2xl border text-sm font-bold transition-all " +
  "disabled:cursor-not-allowed disabled:opacity-50";

const START_LOOK =
  "border-emerald-100 bg-emerald-50 text-emerald-700 hover:bg-emerald-100 dark:border-emerald-500/20 dark:bg-emerald-500/10 dark:text-emerald-400";
const STOP_LOOK =
  "border-rose-100 bg-rose-50 text-rose-700 hover:bg-rose-100 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-400";

function ActionTile({
  id,
  icon,
  label,
  disabled,
  onClick,
  className,
}: {
  id: string;
  icon: ReactNode;
  label: string;
  disabled: boolean;
  onClick: () => void;
  className: string;
}) {
  return (
    <button type="button" data-testid={`action-${id}`} disabled={disabled} onClick={onClick} className={cn(TILE, className)}>
      {icon}
      <span>{label}</span>
    </button>
  );
}

/** Start or stop, restart and diagnose; one action at a time. */
export const QuickActions = memo(function QuickActions({ status, envStatus, busy, onStart, onStop, onRestart, onDiagnose }: QuickActionsProps) {
  const { t } = useTranslation();
  const installed = envStatus?.openclaw_installed === true;
  const running = status?.running === true;
  // No second start while one is under way.
  const changing = useServiceStatusStore((state) => state.change) !== null;
  return (
    <section
      data-testid="quick-actions"
      className="h-full rounded-[28px] border border-slate-200/60 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-slate-900"
    >
      <h2 className="mb-4 text-lg font-bold text-slate-900 dark:text-white">{t("dashboard.quick_actions")}</h2>
      <div className="grid grid-cols-3 gap-3">
        {envStatus === null ? (
          <div data-testid="action-checking" className={cn(TILE, "border-slate-100 bg-slate-50 text-slate-500 dark:text-slate-400 dark:border-slate-800 dark:bg-slate-800/40")}>
            <Loader2 size={24} className="animate-spin" aria-hidden="true" />
            <span>{t("dashboard.checking_env")}</span>
          </div>
        ) : (
          <ActionTile
            id={running ? "stop" : "start"}
            icon={
              busy || changing ? (
                <Loader2 size={24} className="animate-spin" aria-hidden="true" />
              ) : running ? (
                <Square size={24} aria-hidden="true" />
              ) : (
                <Play size={24} aria-hidden="true" />
              )
            }
            label={running ? t("dashboard.stop") : t("dashboard.start")}
            disabled={busy || (changing && !running)}
            onClick={running ? onStop : onStart}
            className={running ? STOP_LOOK : START_LOOK}
          />
        )}
        <ActionTile
          id="restart"
          icon={<RotateCw size={24} className={cn(busy && "animate-spin")} aria-hidden="true" />}
          label={t("dashboard.restart")}
          disabled={busy || !installed}
          onClick={onRestart}
          className="border-sky-100 bg-sky-50 text-sky-700 hover:bg-sky-100 dark:border-sky-500/20 dark:bg-sky-500/10 dark:text-sky-400"
        />
        <ActionTile
          id="diagnose"
          icon={<Stethoscope size={24} aria-hidden="true" />}
          label={t("dashboard.diagnose")}
          disabled={busy || !installed}
          onClick={onDiagnose}
          className="border-violet-100 bg-violet-50 text-violet-600 hover:bg-violet-100 dark:border-violet-500/20 dark:bg-violet-500/10 dark:text-violet-400"
        />
      </div>
    </section>
  );
});
