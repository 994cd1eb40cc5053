// What the frame reads of the gateway commands' answers.

/** Answer of `get_service_status`; the frame reads `running` and `port`. */
export interface ServiceStatus {
  running: boolean;
  pid: number | null;
  port: number;
  uptime_seconds: number | null;
  memory_mb: number | null;
  cpu_percent: number | null;
  latency_ms: number | null;
  active_sessions: number;
}

/** Answer of `check_environment`; handed to the dashboard. */
export interface EnvironmentStatus {
  node_installed: boolean;
  node_version: string | null;
  node_version_ok: boolean;
  openclaw_installed: boolean;
  openclaw_version: string | null;
  config_dir_exists: boolean;
  ready: boolean;
  os: string;
}

/** Answer of `check_openclaw_update`. */
export interface UpdateCheckResult {
  update_available: boolean;
  current_version: string | null;
  latest_version: string | null;
  error: string | null;
}

/** Answer of `update_openclaw`: failure is reported inside it. */
export interface InstallResult {
  success: boolean;
  message: string;
  error: string | null;
}

/** Answer of `check_app_update`. */
export interface AppUpdateCheck {
  update_available: boolean;
  latest_version?: string | null;
  release_date?: string | null;
  description?: string | null;
}

/** The framework updater's description of an available update; null when there is none. */
export interface UpdaterUpdate {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export const GATEWAY_PORT = 18789;
