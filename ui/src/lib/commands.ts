// Every command the page can send, with its argument object and its answer:
// the back end's own commands, the framework operations the page calls, and the
// names the page still sends although the back end does not offer them. The
// bridge's `invoke` and `ApiClient` take their types from here, so an answer's
// shape is written once. The record names and keys are the back end's.
import type { Channel, EventTarget } from "./bridge";

/** A command's argument object and answer. Only the type checker reads them: the objects are empty. */
export interface CommandType<Args, Reply> {
  readonly args: Args;
  readonly reply: Reply;
}

function command<Args = NoArgs, Reply = null>(): CommandType<Args, Reply> {
  return {} as CommandType<Args, Reply>;
}

/** The argument object of a command that takes none. */
export type NoArgs = Record<string, never>;

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

// ---- application shell -------------------------------------------------------

/** Answer of `check_app_update`. */
export interface AppUpdateInfo {
  current_version: string;
  latest_version: string;
  update_available: boolean;
  description: string;
  size: number;
  checksum: string;
  download_url: string;
  release_date: string;
}

export interface ApplyUpdateResult {
  success: boolean;
  message: string;
}

// ---- gateway service and local environment ------------------------------------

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
export interface DiagnosticResult {
  name: string;
  passed: boolean;
  message: string;
  suggestion: string | null;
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
}

export interface ChannelTestResult {
  success: boolean;
  channel: string;
  message: string;
  error: string | null;
}

// ---- agent configuration ------------------------------------------------------

export interface SuggestedModel {
  id: string;
  name: string;
  description: string | null;
  context_window: number | null;
  max_tokens: number | null;
  recommended: boolean;
}

/** One provider preset of `get_official_providers`. */
export interface OfficialProvider {
  id: string;
  name: string;
  icon: string;
  default_base_url: string | null;
  api_type: string;
  suggested_models: SuggestedModel[];
  requires_api_key: boolean;
  docs_url: string | null;
}

export interface AIModelOption {
  id: string;
  name: string;
  description: string | null;
  recommended: boolean;
}

/** The older form of a preset (`get_ai_providers`). */
export interface AIProviderOption {
  id: string;
  name: string;
  icon: string;
  default_base_url: string | null;
  models: AIModelOption[];
  requires_api_key: boolean;
}

export interface ModelCostConfig {
  input?: number;
  output?: number;
  cacheRead?: number;
  cacheWrite?: number;
}

/** One model sent with `save_provider`. */
export interface ModelConfig {
  id: string;
  name: string;
  api?: string | null;
  input?: string[];
  contextWindow?: number | null;
  maxTokens?: number | null;
  reasoning?: boolean | null;
  cost?: ModelCostConfig | null;
}

export interface ConfiguredModel {
  full_id: string;
  id: string;
  name: string;
  api_type: string | null;
  context_window: number | null;
  max_tokens: number | null;
  reasoning: boolean | null;
  cost: Required<ModelCostConfig> | null;
  /** The input kinds ("text", "image"); null when the document holds none. */
  input: string[] | null;
  is_primary: boolean;
}

export interface ConfiguredProvider {
  name: string;
  base_url: string;
  api_key: null;
  api_key_masked: string | null;
  has_api_key: boolean;
  api_type: string | null;
  models: ConfiguredModel[];
}

/** Answer of `get_ai_config`. */
export interface AIConfigSummary {
  primary_model: string | null;
  configured_providers: ConfiguredProvider[];
  available_models: string[];
}

/** One messaging channel, as read and as saved. */
export interface ChannelConfig {
  id: string;
  channel_type: string;
  enabled: boolean;
  config: Record<string, JsonValue>;
}

export interface FeishuPluginStatus {
  installed: boolean;
  version: string | null;
  plugin_name: string | null;
}

// ---- skills -------------------------------------------------------------------

/** A local skill, or one of the skill store. */
export interface InstalledSkill {
  id: string;
  name: string;
  description: string | null;
  version: string | null;
  author: string | null;
  tags: string[] | null;
  icon: string | null;
  path: string;
  content: string | null;
}

/** A skill's stored settings in openclaw.json; secrets come back as "***". */
export interface SkillConfigEntry {
  enabled: boolean;
  api_key: string;
  env: Record<string, string>;
}

export interface GlobalSkillsConfig {
  /** By skill id. */
  entries: Record<string, SkillConfigEntry>;
}

/** What an import would take away from the current document. */
export interface ImportPreview {
  lostProviders: string[];
  lostChannels: string[];
  incomingProviders: string[];
  incomingChannels: string[];
}

// ---- conversations and cost ---------------------------------------------------

export interface ChatRequest {
  message: string;
  session_id?: string | null;
  agent_id?: string | null;
  thinking?: string | null;
  local?: boolean | null;
}

/** Payload of the event "chat-token"; `session_id` names the chat the piece belongs to. */
export interface ChatTokenPayload {
  content: string;
  done: boolean;
  error: string | null;
  session_id: string | null;
}

export interface ChatSession {
  id: string;
  name: string;
  updated_at: number;
  model: string | null;
  kind: string | null;
}

export interface ChatMessage {
  id: string;
  role: string;
  content: string;
  timestamp: number;
}

export interface ChatHistory {
  session_id: string;
  messages: ChatMessage[];
}

export interface ModelCostItem {
  model: string;
  provider: string;
  tokens: number;
  cost: number | null;
  /** Some of its tokens had no price, in openclaw.json or from the agent: they count 0. */
  unpriced: boolean;
}

export interface SessionCostItem {
  id: string;
  name: null;
  tokens: number;
  cost: number | null;
  timestamp: string;
}

/** Answer of `get_cost_summary`; a cost that is not a finite number arrives as null. */
export interface CostSummary {
  period: string;
  startDate: string;
  endDate: string;
  totalCost: number | null;
  totalTokens: number;
  sessionCount: number;
  averageCostPerSession: number | null;
  topModels: ModelCostItem[];
  topSessions: SessionCostItem[];
}

export interface CostAnalytics {
  trends: { daily: (number | null)[]; weekly: (number | null)[]; monthly: (number | null)[] };
  breakdown: {
    byModel: Record<string, number | null>;
    byProvider: Record<string, number | null>;
    bySession: Record<string, number | null>;
    byTimeOfDay: Record<string, number | null>;
  };
  predictions: { nextDay: number | null; nextWeek: number | null; nextMonth: number | null; confidence: number | null };
  /** Models of `byModel` with tokens that had no price. */
  unpricedModels?: string[];
}

export interface CostOptimization {
  id: string;
  type: string;
  title: string;
  description: string;
  estimatedSavings: number;
  estimatedSavingsPercent: number;
  difficulty: string;
  impact: string;
  implemented: boolean;
  autoApplicable: boolean;
}

export interface PreferredModels {
  primary: string;
  fallback: string;
  costThreshold: number;
}

export interface BudgetConfig {
  dailyLimit: number;
  weeklyLimit: number;
  monthlyLimit: number;
  warningThreshold: number;
  criticalThreshold: number;
  enableAlerts: boolean;
  autoOptimize: boolean;
  preferredModels: PreferredModels;
  /** In answers only: keys of budget.json that could not be read and hold their defaults. */
  ignored?: string[];
}

/** What the cost page reads of an alert; the back end's list is always empty. */
export interface BudgetAlert {
  id: string;
  type: string;
  title: string;
  message: string;
  threshold: number;
  currentUsage: number;
  period: string;
  createdAt: string;
  acknowledged: boolean;
  /** The spend and the limit it is measured against. */
  spend?: number;
  limit?: number;
}

/** What the cost page reads of a provider's prices (the priced models of openclaw.json). */
export interface ProviderCost {
  provider: string;
  models: Record<string, { inputCostPer1M: number; outputCostPer1M: number; contextWindow: number }>;
}

// ---- scheduled tasks ----------------------------------------------------------

export interface ScheduledTask {
  id: string;
  name: string;
  command: string;
  schedule: string;
  enabled: boolean;
  lastRun: string | null;
  nextRun: string | null;
  status: string;
  runCount: number;
  errorCount: number;
  createdAt: string;
  updatedAt: string;
  description: string | null;
  /** The stored message (agent turn) or text (system event), which the edit form sends back. */
  message: string | null;
  /** "agentTurn", "systemEvent", or the stored kind of a job of another kind. */
  payloadKind: string;
  /** "cron", "every", "at", "interval" or "unknown". */
  scheduleKind: string;
}

export interface CreateTaskInput {
  name: string;
  command: string;
  schedule: string;
  enabled?: boolean | null;
  description?: string | null;
  payloadKind?: string | null;
}

export interface UpdateTaskInput {
  name?: string | null;
  command?: string | null;
  schedule?: string | null;
  enabled?: boolean | null;
  description?: string | null;
  payloadKind?: string | null;
}

/** A run-log line as the agent wrote it, with the members the back end adds. */
export interface TaskExecution {
  id: string;
  taskId?: JsonValue;
  startTime?: string;
  endTime?: string;
  output?: JsonValue;
  [member: string]: JsonValue | undefined;
}

/** Answer of `trigger_scheduled_task`. */
export interface TaskRun {
  id: string;
  taskId: string;
  startTime: string;
  /** "running" while OpenClaw has the run queued; "success" when it ran at once. */
  status: "running" | "success";
  output: string;
}

export interface TaskStats {
  total: number;
  active: number;
  running: number;
  errors: number;
  totalRuns: number;
  /** Finished runs that failed. */
  failedRuns: number;
  /** Null while no run has finished ok or failed. */
  successRate: number | null;
}

/** The schedule check: the next runs, or a code (and its field and value) the page words. */
export interface CronValidation {
  valid: boolean;
  kind?: "cron" | "every" | "at";
  zone?: string;
  nextRuns?: string[];
  humanReadable?: string;
  error?: string;
  errorCode?: "empty" | "field_count" | "field" | "duration" | "time" | "past" | "no_next";
  errorField?: string;
  errorValue?: string;
}

// ---- framework operations -----------------------------------------------------

/** The framework updater's description of an available update. */
export interface UpdaterUpdate {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: JsonValue;
}

/** Messages of the update download's channel, in order. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
}

// ---- the map --------------------------------------------------------------------

/** The back end's 89 commands. */
export const BACKEND_COMMANDS = {
  get_app_version: command<NoArgs, string>(),
  check_app_update: command<NoArgs, AppUpdateInfo>(),
  download_app_update: command<{ version: string; downloadUrl: string }, string>(),
  validate_app_update: command<{ filePath: string; expectedChecksum: string }, true>(),
  apply_app_update: command<{ zipPath: string }, ApplyUpdateResult>(),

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
  get_system_info: command<NoArgs, SystemInfo>(),
  test_ai_connection: command<NoArgs, AiTestResult>(),
  test_channel: command<{ channelType: string }, ChannelTestResult>(),
  start_channel_login: command<{ channelType: string }, never>(),

  get_config: command<NoArgs, JsonValue>(),
  save_config: command<{ config: JsonValue }, string>(),
  get_env_value: command<{ key: string }, string | null>(),
  save_env_value: command<{ key: string; value: string }, string>(),
  import_config: command<{ path: string; preview?: boolean }, ImportPreview | { backup: string | null }>(),
  save_agent_settings: command<{ changes: Record<string, JsonValue> }, { changed: string[] }>(),
  export_config: command<{ path: string }, null>(),
  validate_openclaw_config: command<{ configJson?: string }, string>(),
  get_official_providers: command<NoArgs, OfficialProvider[]>(),
  get_ai_providers: command<NoArgs, AIProviderOption[]>(),
  get_or_create_gateway_token: command<NoArgs, string>(),
  get_dashboard_url: command<NoArgs, string>(),
  save_provider: command<
    { providerName: string; baseUrl: string; apiKey?: string | null; apiType: string; models: ModelConfig[] },
    string
  >(),
  delete_provider: command<{ providerName: string }, string>(),
  set_primary_model: command<{ modelId: string }, string>(),
  add_available_model: command<{ modelId: string }, string>(),
  remove_available_model: command<{ modelId: string }, string>(),
  get_ai_config: command<NoArgs, AIConfigSummary>(),
  get_channels_config: command<NoArgs, ChannelConfig[]>(),
  save_channel_config: command<{ channel: ChannelConfig }, string>(),
  clear_channel_config: command<{ channelId: string }, string>(),
  check_feishu_plugin: command<NoArgs, FeishuPluginStatus>(),
  install_feishu_plugin: command<NoArgs, string>(),

  get_installed_skills: command<NoArgs, InstalledSkill[]>(),
  get_global_skills_config: command<NoArgs, GlobalSkillsConfig>(),
  toggle_skill_enabled: command<{ skillId: string; enabled: boolean }, boolean>(),
  uninstall_skill: command<{ skillId: string }, string>(),
  check_clawhub_installed: command<NoArgs, boolean>(),
  install_clawhub: command<NoArgs, string>(),
  uninstall_clawhub: command<NoArgs, string>(),
  /** `force` reinstalls over a present copy, or installs a flagged skill, once the user confirmed. */
  install_skill: command<{ skillName: string; force?: boolean }, string>(),
  /** A list served from the cache after a failed refresh carries `stale` in each record. */
  get_marketplace_skills: command<{ limit?: number | null }, (InstalledSkill & { stale?: boolean })[]>(),

  chat_with_agent: command<{ req: ChatRequest }, string>(),
  get_chat_sessions: command<NoArgs, ChatSession[]>(),
  get_chat_history: command<{ sessionId: string }, ChatHistory>(),
  delete_chat_session: command<{ sessionId: string }, null>(),
  get_cost_summary: command<
    { period: string; startDate?: string | null; endDate?: string | null; exportPath?: string; exportFormat?: "csv" | "json" },
    CostSummary & { exportedTo?: string }
  >(),
  get_cost_analytics: command<{ period: string; days: number }, CostAnalytics>(),
  get_cost_optimizations: command<NoArgs, CostOptimization[]>(),
  apply_cost_optimization: command<{ optimizationId: string }, { applied: boolean }>(),
  get_provider_costs: command<NoArgs, ProviderCost[]>(),
  get_budget_config: command<NoArgs, BudgetConfig>(),
  save_budget_config: command<{ config: BudgetConfig }, null>(),
  get_budget_alerts: command<NoArgs, BudgetAlert[]>(),
  acknowledge_budget_alert: command<{ alertId: string }, null>(),

  get_scheduled_tasks: command<NoArgs, ScheduledTask[]>(),
  create_scheduled_task: command<{ input: CreateTaskInput }, ScheduledTask>(),
  update_scheduled_task: command<{ taskId: string; input: UpdateTaskInput }, ScheduledTask>(),
  delete_scheduled_task: command<{ taskId: string }, null>(),
  enable_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  disable_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  duplicate_scheduled_task: command<{ taskId: string }, ScheduledTask>(),
  trigger_scheduled_task: command<{ taskId: string }, TaskRun>(),
  stop_running_task: command<{ taskId: string }, null>(),
  get_task_executions: command<{ query: { taskId?: string; limit?: number } | null }, JsonValue[]>(),
  get_task_next_run: command<{ taskId: string }, string | null>(),
  get_task_stats: command<NoArgs, TaskStats>(),
  validate_cron_expression: command<{ expression: string }, CronValidation>(),
  export_scheduled_tasks: command<{ taskIds?: string[] | null; path?: string }, string>(),
  import_scheduled_tasks: command<{ config: string; path?: string }, ScheduledTask[]>(),
};

/** The framework's and plugins' operations that the page calls. */
export const FRAMEWORK_OPERATIONS = {
  "plugin:app|version": command<NoArgs, string>(),
  "plugin:event|listen": command<{ event: string; target: EventTarget; handler: number }, number>(),
  "plugin:event|unlisten": command<{ event: string; eventId: number }, null>(),
  "plugin:event|emit": command<{ event: string; payload?: unknown }, null>(),
  "plugin:event|emit_to": command<{ target: EventTarget; event: string; payload?: unknown }, null>(),
  "plugin:updater|check": command<NoArgs, UpdaterUpdate | null>(),
  "plugin:updater|download_and_install": command<{ rid: number; onEvent: Channel<DownloadEvent> }, null>(),
  "plugin:process|restart": command<NoArgs, null>(),
  "plugin:shell|open": command<{ path: string }, null>(),
  "plugin:dialog|open": command<{ options: DialogOptions }, string | string[] | null>(),
  "plugin:dialog|save": command<{ options: DialogOptions }, string | null>(),
  "plugin:resources|close": command<{ rid: number }, null>(),
};

/** Names the page sends that the back end does not offer: each is rejected as not found. */
export const NOT_OFFERED_COMMANDS = {
  save_global_skills_config: command<{ config: JsonValue }, never>(),
  get_skill_config: command<{ skillId: string }, never>(),
  save_skill_config: command<{ skillId: string; config: JsonValue }, never>(),
  set_skill_env: command<{ skillId: string; key: string; value: string }, never>(),
  set_skill_api_key: command<{ skillId: string; apiKey: string }, never>(),
  check_skill_update: command<{ skillId: string }, never>(),
  check_all_skill_updates: command<NoArgs, never>(),
  publish_skill: command<{ params: JsonValue }, never>(),
  sync_skills: command<{ params: JsonValue }, never>(),
  get_published_skills: command<NoArgs, never>(),
  validate_skill: command<{ path: string }, never>(),
};

type Commands = typeof BACKEND_COMMANDS & typeof FRAMEWORK_OPERATIONS & typeof NOT_OFFERED_COMMANDS;

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandReply<C extends CommandName> = Commands[C]["reply"];

/** The argument list after the name: optional when every key of the command's arguments is. */
export type ArgsParam<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];
