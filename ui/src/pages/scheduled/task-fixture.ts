// For the page's tests: a task as the back end's task view sends it.
import type { ScheduledTask } from "@/lib/commands";

export function taskView(over: Partial<ScheduledTask> = {}): ScheduledTask {
  return {
    id: "a",
    name: "Backup",
    command: "[Agent: main] hi",
    schedule: "0 9 * * *",
    enabled: true,
    lastRun: null,
    nextRun: null,
    status: "idle",
    runCount: 0,
    errorCount: 0,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "2026-01-02T00:00:00Z",
    description: null,
    message: "hi",
    payloadKind: "agentTurn",
    scheduleKind: "cron",
    ...over,
  };
}
