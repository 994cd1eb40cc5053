// The dashboard's data: the gateway's status and its start, stop and restart
// (through `ApiClient`, logged), the tail of its log, and the doctor's findings.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { errorText } from "@/lib/errors";
import type { DiagnosticResult } from "@/lib/commands";
import { invoke, isDesktopShell } from "@/lib/bridge";
import { everyWhileShown } from "@/lib/shown-poll";
import { gatewayActions, refreshServiceStatus, useServiceStatusStore, watchServiceStatus } from "@/stores/service-status";
import { toast } from "@/stores/toast-store";
import type { TextKey } from "@/i18n";

export const STATUS_POLL_MS = 3_000;
export const LOG_POLL_MS = 2_000;
export const LOG_LINES = 50;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

type ServiceAction = "start" | "stop" | "restart";

// The dashboard asks for the status through ApiClient, logged.
const LOGGED = { logged: true };

// `starts`: a success after which the gateway does not yet run is the back
// end's "still starting" answer, shown as it comes; the status polls show the
// gateway once it listens.
const ACTIONS: Record<ServiceAction, { settleMs: number; failureKey: TextKey; starts: boolean }> = {
  start: { settleMs: 1_500, failureKey: "dashboard.start_failed", starts: true },
  stop: { settleMs: 1_500, failureKey: "dashboard.stop_failed", starts: false },
  restart: { settleMs: 2_000, failureKey: "dashboard.restart_failed", starts: true },
};

export function useDashboard() {
  const { t } = useTranslation();
  const status = useServiceStatusStore((state) => state.status);
  const loading = !useServiceStatusStore((state) => state.settled);
  const [busy, setBusy] = useState(false);
  const [logLines, setLogLines] = useState<string[]>([]);
  const [autoRefresh, setAutoRefresh] = useState(true);
  const [doctor, setDoctor] = useState<DiagnosticResult[] | null>(null);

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
    const { settleMs, failureKey, starts } = ACTIONS[action];
    setBusy(true);
    try {
      const answer = await gatewayActions[action]();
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
  const refreshLogs = useCallback(() => void fetchLogs(), [fetchLogs]);
  const closeDoctor = useCallback(() => setDoctor(null), []);
  /** After the setup: the status and the log afresh. */
  const afterSetup = useCallback(() => {
    void refreshServiceStatus(LOGGED);
    void fetchLogs();
  }, [fetchLogs]);

  return {
    status, loading, busy, logLines, autoRefresh, setAutoRefresh, doctor,
    start, stop, restart, diagnose, refreshLogs, closeDoctor, afterSetup,
  };
}
