import type { EnvironmentStatus } from "@/lib/commands";

/** What the frame hands to the dashboard; every other page is mounted without properties. */
export interface DashboardPageProps {
  /** The frame's environment check, null until it has answered. */
  envStatus: EnvironmentStatus | null;
  /** The frame's `refreshEnvironment`: checks the environment again. */
  onSetupComplete: () => Promise<void>;
}
