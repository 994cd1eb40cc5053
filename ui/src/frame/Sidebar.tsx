import { AnimatePresence, m } from "framer-motion";
import { useTranslation } from "react-i18next";
import { pageTitleKey } from "@/i18n";
import { ClawMark } from "@/components/claw-mark";
import { cn } from "@/components/ui/cn";
import { listedPages } from "@/pages/registry";
import { useServiceStatusStore } from "@/stores/service-status";
import { useUiStore } from "@/stores/ui-store";
import type { ServiceStatus } from "@/lib/commands";
import { GATEWAY_PORT } from "@/lib/commands";
import { PLACEHOLDER_VERSION } from "./startup";

export interface SidebarProps {
  currentPage: string;
  onNavigate: (id: string) => void;
  serviceStatus: ServiceStatus | null;
  drawerOpen: boolean;
  onClose: () => void;
  version: string;
}

function StatusCard({ status }: { status: ServiceStatus | null }) {
  const { t } = useTranslation();
  const running = status?.running === true;
  // A start or restart under way is neither ready nor off.
  const change = useServiceStatusStore((state) => state.change);
  return (
    <div data-testid="status-card" data-change={change ?? undefined} className="m-4 rounded-2xl border border-slate-100 bg-slate-50 p-4 dark:border-slate-800 dark:bg-slate-800/50">
      <div className="flex items-center gap-2">
        <span
          data-running={running}
          className={cn("h-2.5 w-2.5 rounded-full", change ? "animate-pulse bg-amber-500" : running ? "animate-pulse bg-emerald-500" : "bg-rose-500")}
        />
        <span className="text-sm font-bold text-slate-700 dark:text-slate-200" data-testid="status-card-text">
          {change ? t(`sidebar.shown.${change}`) : running ? t("sidebar.status_ready") : t("sidebar.status_offline")}
        </span>
      </div>
      <p className="mt-1.5 text-xs font-medium text-slate-500 dark:text-slate-400">
        {t("sidebar.port")} {status ? status.port : GATEWAY_PORT}
      </p>
    </div>
  );
}

export function Sidebar({ currentPage, onNavigate, serviceStatus, drawerOpen, onClose, version }: SidebarProps) {
  const { t } = useTranslation();
  const showDebugMenus = useUiStore((s) => s.showDebugMenus);
  return (
    <>
      <AnimatePresence>
        {drawerOpen && (
          <m.div
            key="overlay"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            onClick={onClose}
            className="fixed inset-0 z-30 bg-slate-950/50 md:hidden"
          />
        )}
      </AnimatePresence>
      <aside
        data-testid="sidebar"
        className={cn(
          "fixed inset-y-0 left-0 z-40 flex w-64 shrink-0 flex-col border-r border-slate-100 bg-white transition-transform duration-300",
          "md:static md:translate-x-0 dark:border-slate-800 dark:bg-slate-900",
          drawerOpen ? "translate-x-0" : "-translate-x-full",
        )}
      >
        <div className="flex items-center gap-3 px-6 py-6">
          <div className="flex h-11 w-11 items-center justify-center rounded-2xl bg-brand-gradient shadow-lg shadow-orange-500/20">
            <ClawMark className="h-8 w-8 text-white" />
          </div>
          <div>
            <p className="text-lg font-black tracking-tight text-slate-900 dark:text-white">Tarnwick</p>
            <p className="text-xs font-medium text-slate-500 dark:text-slate-400">
              {t("common.version")}: v{version || PLACEHOLDER_VERSION}
            </p>
          </div>
        </div>
        {/* At the window's smallest height the debug entries outgrow the list: it
            scrolls with a visible bar, and the padding keeps the focus ring of
            the first and last item inside it. */}
        <nav data-testid="sidebar-nav" className="scroll-container min-h-0 flex-1 px-3 py-1">
          {listedPages(showDebugMenus).map(({ id, icon: Icon }) => {
            const active = id === currentPage;
            return (
              <button
                key={id}
                type="button"
                data-page={id}
                aria-current={active ? "page" : undefined}
                onClick={() => {
                  onNavigate(id);
                  onClose();
                }}
                className={cn(
                  "relative mb-1 flex w-full items-center gap-3 rounded-xl px-4 py-3 text-sm font-bold transition-colors",
                  active
                    ? "bg-orange-50 text-orange-700 dark:bg-orange-500/10 dark:text-orange-400"
                    : "text-slate-500 hover:bg-slate-50 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white",
                )}
              >
                <Icon size={18} aria-hidden="true" />
                <span>{t(pageTitleKey(id))}</span>
                {active && (
                  <m.span
                    layoutId="sidebar-active-bar"
                    transition={{ type: "spring", stiffness: 350, damping: 30 }}
                    className="absolute right-0 top-2 bottom-2 w-1 rounded-l-full bg-orange-500"
                  />
                )}
              </button>
            );
          })}
        </nav>
        <StatusCard status={serviceStatus} />
      </aside>
    </>
  );
}
