import { memo, type ReactNode } from "react";
import { Activity, Clock, Cpu, Hash, MemoryStick, Network } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import type { ServiceStatus } from "@/lib/commands";
import { useServiceStatusStore } from "@/stores/service-status";
import { formatCpu, formatMemory, formatPid, formatPort, formatUptime } from "./format";

export interface ServiceStatusCardProps {
  status: ServiceStatus | null;
  loading: boolean;
}

// Below the widest windows the five tiles stand three and two, the two wider,
// so that every row is full.
const FIRST_ROW = "col-span-2 xl:col-span-1";
const SECOND_ROW = "col-span-3 xl:col-span-1";

function Tile({
  id,
  icon,
  label,
  value,
  unit,
  className,
}: {
  id: string;
  icon: ReactNode;
  label: ReactNode;
  value: ReactNode;
  unit?: string;
  className: string;
}) {
  return (
    <div data-testid={`tile-${id}`} className={cn("rounded-2xl border border-slate-100 bg-slate-50/60 p-4 dark:border-slate-800 dark:bg-slate-800/40", className)}>
      <div className="flex items-center gap-2 text-xs font-semibold text-slate-500 dark:text-slate-400">
        {icon}
        <div>{label}</div>
      </div>
      <p className="mt-2 text-xl font-bold text-slate-800 dark:text-slate-100">
        <span data-testid={`tile-${id}-value`}>{value}</span>
        {unit && <span className="ml-1 text-xs font-semibold text-slate-500 dark:text-slate-400">{unit}</span>}
      </p>
    </div>
  );
}

function StateBadge({ status, loading }: ServiceStatusCardProps) {
  const { t } = useTranslation();
  // A start or restart under way reads as such, not as stopped.
  const change = useServiceStatusStore((state) => state.change);
  const [dot, text, state] = loading
    ? ["animate-pulse bg-amber-400", t("dashboard.checking"), "checking"]
    : change
      ? ["animate-pulse bg-amber-500", t(`dashboard.shown.${change}`), change]
      : status?.running
        ? ["bg-emerald-500", t("dashboard.running"), "running"]
        : ["bg-rose-500", t("dashboard.stopped"), "stopped"];
  return (
    <span
      data-testid="service-state"
      data-state={state}
      className="inline-flex items-center gap-2 rounded-full border border-slate-200 bg-white px-3 py-1 text-sm font-bold text-slate-700 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200"
    >
      <span className={cn("h-2.5 w-2.5 rounded-full", dot)} />
      {text}
    </span>
  );
}

/** The gateway's state and its five figures. */
export const ServiceStatusCard = memo(function ServiceStatusCard({ status, loading }: ServiceStatusCardProps) {
  const { t } = useTranslation();
  return (
    <section
      data-testid="service-status-card"
      className="rounded-[28px] border border-slate-200/60 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-slate-900"
    >
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex items-center gap-3">
          <div className="flex h-11 w-11 items-center justify-center rounded-2xl bg-orange-50 text-orange-500 dark:bg-orange-500/10">
            <Activity size={22} aria-hidden="true" />
          </div>
          <div>
            <h2 className="text-lg font-bold text-slate-900 dark:text-white">{t("dashboard.status")}</h2>
            <p className="text-sm text-slate-500 dark:text-slate-400">{t("dashboard.status_desc")}</p>
          </div>
        </div>
        <StateBadge status={status} loading={loading} />
      </div>
      <div className="mt-6 grid grid-cols-6 gap-3 xl:grid-cols-5">
        <Tile id="port" className={FIRST_ROW} icon={<Network size={14} aria-hidden="true" />} label={t("sidebar.port")} value={formatPort(status?.port)} />
        <Tile
          id="pid"
          className={FIRST_ROW}
          icon={<Hash size={14} aria-hidden="true" />}
          label={
            <>
              <span className="block">PID</span>
              <span className="block text-[10px] font-medium">{t("dashboard.proc_id")}</span>
            </>
          }
          value={formatPid(status?.pid)}
        />
        <Tile id="cpu" className={FIRST_ROW} icon={<Cpu size={14} aria-hidden="true" />} label="CPU" value={formatCpu(status?.cpu_percent)} unit="%" />
        <Tile
          id="memory"
          className={SECOND_ROW}
          icon={<MemoryStick size={14} aria-hidden="true" />}
          label={t("dashboard.memory")}
          value={formatMemory(status?.memory_mb)}
          unit="MB"
        />
        <Tile id="uptime" className={SECOND_ROW} icon={<Clock size={14} aria-hidden="true" />} label={t("dashboard.uptime")} value={formatUptime(status?.uptime_seconds, t)} />
      </div>
    </section>
  );
});
