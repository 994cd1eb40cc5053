// The diagnostics screen's one call: the back end's system checks, run on request.
import { useState } from "react";
import { invoke, isDesktopShell } from "@/lib/bridge";
import type { SystemCheck } from "@/lib/commands";

export function useSystemChecks() {
  const [results, setResults] = useState<SystemCheck[]>([]);
  const [running, setRunning] = useState(false);

  const run = async () => {
    setRunning(true);
    setResults([]);
    try {
      if (isDesktopShell()) {
        setResults(await invoke("run_system_diagnostics"));
      }
    } catch (e) {
      console.error("诊断过程出错:", e);
    } finally {
      setRunning(false);
    }
  };

  return { results, running, run };
}
