import type { EnvironmentStatus } from "@/lib/commands";

/** What the frame hands to the dashboard; every other page is mounted without properties. */
export interface DashboardPageProps {
  environmentStatus: EnvironmentStatus | null;
  refreshEnvironment: () => Promise<void>;
}
