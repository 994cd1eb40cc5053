// The recent runs the history tab shows: loaded with the page and on demand;
// an answer that arrives after the page is left is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "@/lib/bridge";
import type { Execution } from "./task-commands";

export function useTaskRuns(getExecutions: () => Promise<Execution[]>) {
  const [runs, setRuns] = useState<Execution[]>([]);
  const [loading, setLoading] = useState(false);
  const source = useRef(getExecutions);
  source.current = getExecutions;
  const shown = useRef(true);

  const loadRuns = useCallback(async () => {
    if (!isDesktopShell()) return;
    setLoading(true);
    const list = await source.current();
    if (!shown.current) return;
    setRuns(list);
    setLoading(false);
  }, []);

  useEffect(() => {
    shown.current = true;
    void loadRuns();
    return () => {
      shown.current = false;
    };
  }, [loadRuns]);

  return { runs, loading, loadRuns };
}
