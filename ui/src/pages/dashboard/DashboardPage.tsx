// The dashboard: the gateway's status, its controls and the tail of its log;
// the setup wizard in their place while Node.js or OpenClaw is missing.
import { memo, useCallback, useEffect, useRef, useState, type SyntheticEvent } from "react";
import { motion } from "framer-motion";
import { BookOpen, ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { PageLoader } from "@/components/page-loader";
import { listContainer, listItem } from "@/components/ui/motion";
import { errorText } from "@/lib/errors";
import type { DiagnosticResult } from "@/lib/commands";
import { OPENCLAW_DOCS_URL } from "@/lib/addresses";
import { api, invoke, isDesktopShell } from "@/lib/bridge";
import { everyWhileShown } from "@/lib/shown-poll";
import { refreshServiceStatus, useServiceStatusStore, watchServiceStatus } from "@/stores/service-status";
import { toast } from "@/stores/toast-store";
import { DoctorResults } from "./DoctorResults";
import { EngineConsole } from "./EngineConsole";
import { QuickActions } from "./QuickActions";
import type { DashboardPageProps } from "./props";
import { ServiceStatusCard } from "./ServiceStatusCard";
import { SetupWizard } from "./SetupWizard";

export const STATUS_POLL_MS = 3_000;
export const LOG_POLL_MS = 2_000;
export const LOG_LINES = 50;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

type ServiceAction = "start" | "stop" | "restart";

// The dashboard asks for the status and acts on the gateway through ApiClient, logged.
const LOGGED = { logged: true };

// `starts`: a success after which the gateway does not yet run is the back
// end's "still starting" answer, shown as it comes; the status polls show the
// gateway once it listens.
const ACTIONS: Record<
  ServiceAction,
  { call: () => Promise<unknown>; settleMs: number; failureKey: string; starts: boolean }
> = {
  start: { call: api.startService, settleMs: 1_500, failureKey: "dashboard.start_failed", starts: true },
  stop: { call: api.stopService, settleMs: 1_500, failureKey: "dashboard.stop_failed", starts: false },
  restart: { call: api.restartService, settleMs: 2_000, failureKey: "dashboard.restart_failed", starts: true },
};

const DocsCard = memo(function DocsCard() {
  const { t } = useTranslation();
  return (
    <section className="flex h-full flex-col rounded-[28px] border border-slate-200/60 bg-white p-6 shadow-sm dark:border-slate-800 dark:bg-slate-900">
      <div className="flex items-center gap-3">
        <div className="flex h-11 w-11 items-center justify-center rounded-2xl bg-orange-50 text-orange-500 dark:bg-orange-500/10">
          <BookOpen size={22} aria-hidden="true" />
        </div>
        <h2 className="text-lg font-bold text-slate-900 dark:text-white">{t("dashboard.official_docs")}</h2>
      </div>
      <p className="mt-3 flex-1 text-sm text-slate-500 dark:text-slate-400">{t("dashboard.docs_desc")}</p>
      <a
        data-testid="docs-link"
        href={OPENCLAW_DOCS_URL}
        target="_blank"
        rel="noreferrer"
        className="mt-4 inline-flex items-center justify-center gap-2 rounded-2xl bg-orange-500 px-5 py-2.5 text-sm font-bold text-white shadow-lg shadow-orange-500/20 hover:bg-orange-600"
      >
        {t("dashboard.go_docs")}
        <ExternalLink size={14} aria-hidden="true" />
      </a>
    </section>
  );
});

export function DashboardPage({ environmentStatus, refreshEnvironment }: DashboardPageProps) {
  const { t } = useTranslation();
  const status = useServiceStatusStore((state) => state.status);
  const loading = !useServiceStatusStore((state) => state.settled);
  const [busy, setBusy] = useState(false);
  const [logLines, setLogLines] = useState<string[]>([]);
  const [consoleOpen, setConsoleOpen] = useState(false);
  const [autoRefresh, setAutoRefresh] = useState(true);
  const [doctor, setDoctor] = useState<DiagnosticResult[] | null>(null);
  const diagnoseOpener = useRef<HTMLElement | null>(null);

  const fetchLogs = useCallback(async () => {
    if (!isDesktopShell()) {
      return;
    }
    try {
      const next = await invoke("get_logs", { lines: LOG_LINES });
      setLogLines((previous) => (sameJson(previous, next) ? previous : next));
    } catch {
      // The last good lines stay.
    }
  }, []);

  useEffect(() => {
    void refreshServiceStatus(LOGGED);
    void fetchLogs();
    if (!isDesktopShell()) {
      return;
    }
    const stopStatus = watchServiceStatus(STATUS_POLL_MS, LOGGED);
    const stopLogs = autoRefresh ? everyWhileShown(() => void fetchLogs(), LOG_POLL_MS) : undefined;
    return () => {
      stopStatus();
      stopLogs?.();
    };
  }, [autoRefresh, fetchLogs]);

  const runServiceAction = useCallback(async (action: ServiceAction) => {
    if (!isDesktopShell()) {
      return;
    }
    const { call, settleMs, failureKey, starts } = ACTIONS[action];
    setBusy(true);
    try {
      const answer = await call();
      await sleep(settleMs);
      const now = await refreshServiceStatus(LOGGED);
      if (starts && typeof answer === "string" && now !== null && !now.running) {
        toast.info(answer);
      }
      await fetchLogs();
    } catch (error) {
      console.error(t(failureKey), error);
      toast.error(`${t(failureKey)}: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  }, [t, fetchLogs]);

  const diagnose = useCallback(async () => {
    if (!isDesktopShell()) {
      return;
    }
    setBusy(true);
    try {
      setDoctor(await invoke("run_doctor"));
      await refreshServiceStatus(LOGGED);
    } catch (error) {
      const text = t("dashboard.diagnose_failed");
      console.error(text, error);
      toast.error(`${text}: ${errorText(error)}`);
    } finally {
      setBusy(false);
    }
  }, [t]);

  // Stable handlers: a poll that changes one card leaves the others as they are.
  const start = useCallback(() => void runServiceAction("start"), [runServiceAction]);
  const stop = useCallback(() => void runServiceAction("stop"), [runServiceAction]);
  const restart = useCallback(() => void runServiceAction("restart"), [runServiceAction]);
  // The button that asked gets the focus back when the results close: it is
  // disabled while the diagnosis runs, which moves the focus to the page.
  const runDiagnosis = useCallback(
    (event?: SyntheticEvent) => {
      const opener = event?.currentTarget ?? document.activeElement;
      diagnoseOpener.current = opener instanceof HTMLElement ? opener : null;
      void diagnose();
    },
    [diagnose],
  );
  const toggleConsole = useCallback(() => setConsoleOpen((o) => !o), []);
  const refreshLogs = useCallback(() => void fetchLogs(), [fetchLogs]);
  const closeDoctor = useCallback(() => setDoctor(null), []);

  const onSetupComplete = () => {
    void refreshEnvironment();
    void refreshServiceStatus(LOGGED);
    void fetchLogs();
  };

  if (loading && status === null) {
    return <PageLoader text={t("dashboard.loading_status")} />;
  }
  if (environmentStatus && !environmentStatus.ready) {
    return <SetupWizard onComplete={onSetupComplete} />;
  }
  return (
    <motion.div data-testid="dashboard" variants={listContainer} initial="hidden" animate="show" className="flex flex-col gap-6">
      <motion.div variants={listItem}>
        <ServiceStatusCard status={status} loading={loading} />
      </motion.div>
      <motion.div variants={listItem} className="grid gap-6 lg:grid-cols-3">
        <div className="lg:col-span-2">
          <QuickActions
            status={status}
            envStatus={environmentStatus}
            busy={busy}
            onStart={start}
            onStop={stop}
            onRestart={restart}
            onDiagnose={runDiagnosis}
          />
        </div>
        <DocsCard />
      </motion.div>
      <motion.div variants={listItem}>
        <EngineConsole
          lines={logLines}
          open={consoleOpen}
          onToggle={toggleConsole}
          autoRefresh={autoRefresh}
          onAutoRefreshChange={setAutoRefresh}
          onRefresh={refreshLogs}
        />
      </motion.div>
      <DoctorResults results={doctor} onClose={closeDoctor} returnFocus={diagnoseOpener} />
    </motion.div>
  );
}

export default DashboardPage;
