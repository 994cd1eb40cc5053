// The gateway service and the local environment.
import { command, type NoArgs } from "./core";

/** The gateway's port, shown while no status is known yet. */
export const GATEWAY_PORT = 18789;

/** Answer of `get_service_status`. */
export interface ServiceStatus {
  running: boolean;
  pid: number | null;
  port: number;
  uptime_seconds: number | null;
  memory_mb: number | null;
  cpu_percent: number | null;
  latency_ms: number | null;
  active_sessions: number | null;
}

/** One parsed line of the gateway logs (`get_recent_logs`). */
export interface LogEntry {
  id: string;
  timestamp: string;
  level: "info" | "error" | "warn" | "debug" | "trace";
  module: string;
  message: string;
  args: never[];
}

/** Answer of `check_environment`. */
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

/** Answer of the installers: failure is reported inside it. */
export interface InstallResult {
  success: boolean;
  message: string;
  error: string | null;
}

/** One check of `run_doctor`. */
export interface DoctorFinding {
  title: string;
  text: string;
  /** From the finding's "Fix" line on, when OpenClaw gives one. */
  fix: string | null;
  level: "critical" | "warning" | "info";
}

/** OpenClaw doctor's output read into its findings. */
export interface DoctorReport {
  findings: DoctorFinding[];
  /** Lines outside the boxes ("Run \"openclaw doctor --fix\" to apply changes."). */
  notes: string[];
  /** The whole output without colours, banner and frame. */
  plain: string;
}

export interface DiagnosticResult {
  name: string;
  passed: boolean;
  message: string;
  suggestion: string | null;
  /** What the check covers: "core", "network" or "ai". */
  category: string;
  /** Only on the check "OpenClaw Doctor". */
  report?: DoctorReport;
}

/** One check of `run_system_diagnostics`: a check of `run_doctor` with an id unique in its list. */
export interface SystemCheck extends DiagnosticResult {
  id: string;
}

export interface SystemInfo {
  os: string;
  os_version: string;
  arch: string;
  openclaw_installed: boolean;
  openclaw_version: string | null;
  openclaw_path: string | null;
  node_version: string | null;
  config_dir: string;
}

export interface AiTestResult {
  success: boolean;
  provider: string;
  model: string;
  response: string | null;
  error: string | null;
  latency_ms: number;
  /** The models the agent went through, in order (none when the call itself failed). */
  attempts?: ModelAttempt[];
}

export interface ModelAttempt {
  /** "provider/model". */
  model: string;
  answered: boolean;
  error: string | null;
  reason: "timeout" | "refused" | "unauthorized" | "other" | null;
  tries: number;
}

export interface ChannelTestResult {
  success: boolean;
  channel: string;
  message: string;
  error: string | null;
}

/** The back end's gateway and environment commands. */
export const GATEWAY_COMMANDS = {
  start_service: command<NoArgs, string>(),
  restart_service: command<NoArgs, string>(),
  stop_service: command<NoArgs, string>(),
  get_service_status: command<NoArgs, ServiceStatus>(),
  get_openclaw_version: command<NoArgs, string | null>(),
  check_openclaw_installed: command<NoArgs, boolean>(),
  check_port_in_use: command<{ port: number }, boolean>(),
  get_openclaw_dashboard_url: command<NoArgs, string>(),
  get_logs: command<{ lines?: number | null }, string[]>(),
  get_recent_logs: command<NoArgs, LogEntry[]>(),
  clear_logs: command<NoArgs, null>(),
  check_environment: command<NoArgs, EnvironmentStatus>(),
  check_openclaw_update: command<NoArgs, UpdateCheckResult>(),
  install_nodejs: command<NoArgs, InstallResult>(),
  install_openclaw: command<NoArgs, InstallResult>(),
  uninstall_openclaw: command<NoArgs, InstallResult>(),
  update_openclaw: command<NoArgs, InstallResult>(),
  init_openclaw_config: command<NoArgs, InstallResult>(),
  open_install_terminal: command<{ installType: "openclaw" | "nodejs" }, string>(),
  run_doctor: command<NoArgs, DiagnosticResult[]>(),
  run_system_diagnostics: command<NoArgs, SystemCheck[]>(),
  get_system_info: command<NoArgs, SystemInfo>(),
  test_ai_connection: command<NoArgs, AiTestResult>(),
  test_channel: command<{ channelType: string }, ChannelTestResult>(),
  start_channel_login: command<{ channelType: string }, never>(),
};
