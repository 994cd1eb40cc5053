// The dashboard: the gateway's status, its controls and the tail of its log;
// the setup wizard in their place while Node.js or OpenClaw is missing.
import { memo, useCallback, useRef, useState, type SyntheticEvent } from "react";
import { motion } from "framer-motion";
import { BookOpen, ExternalLink } from "lucide-react";
import { useTranslation } from "react-i18next";
import { PageLoader } from "@/components/page-loader";
import { listContainer, listItem } from "@/components/ui/motion";
import { OPENCLAW_DOCS_URL } from "@/lib/addresses";
import { DoctorResults } from "./DoctorResults";
import { EngineConsole } from "./EngineConsole";
import { QuickActions } from "./QuickActions";
import type { DashboardPageProps } from "./props";
import { ServiceStatusCard } from "./ServiceStatusCard";
import { SetupWizard } from "./SetupWizard";
import { useDashboard } from "./useDashboard";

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

export function DashboardPage({ envStatus, onSetupComplete }: DashboardPageProps) {
  const { t } = useTranslation();
  const { status, loading, busy, logLines, autoRefresh, setAutoRefresh, doctor, start, stop, restart, diagnose, refreshLogs, closeDoctor, afterSetup } =
    useDashboard();
  const [consoleOpen, setConsoleOpen] = useState(false);
  const diagnoseOpener = useRef<HTMLElement | null>(null);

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

  const completeSetup = () => {
    void onSetupComplete();
    afterSetup();
  };

  if (loading && status === null) {
    return <PageLoader text={t("dashboard.loading_status")} />;
  }
  if (envStatus && !envStatus.ready) {
    return <SetupWizard onComplete={completeSetup} />;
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
            envStatus={envStatus}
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
