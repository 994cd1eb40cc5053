// The one road from the page to the back end: command calls with named JSON
// arguments, ordered channels, events, and the logged `ApiClient`.
import { createLogger } from "./logger";
import { internals, type BridgeInternals } from "./internals";

export type InvokeArgs = Record<string, unknown>;

/** True inside the desktop shell; false in an ordinary browser. */
export function isDesktopShell(): boolean {
  return internals() !== undefined;
}

function bridge(): BridgeInternals {
  const b = internals();
  if (b === undefined) {
    throw new Error("桌面外壳未就绪：页面没有运行在 Tarnwick 桌面应用中");
  }
  return b;
}

/**
 * Calls a back-end command (`get_service_status`) or a framework operation
 * (`plugin:app|version`). Rejects with the error the back end gives, a text for
 * back-end commands.
 */
export async function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  return (await bridge().invoke(cmd, args)) as T;
}

/**
 * A callback that the back end sends ordered messages to (the update progress).
 * The shell hands them over strictly in index order and drops the channel after
 * its end marker.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    this.id = bridge().channel((message) => this.onmessage(message as T));
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

// ---- events ----------------------------------------------------------------

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}
export type EventCallback<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;
export type EventTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string };
export interface ListenOptions {
  target?: string | EventTarget;
}

function toTarget(target: string | EventTarget | undefined): EventTarget {
  if (target === undefined) {
    return { kind: "Any" };
  }
  return typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
}

/** Stops a listener: drops its callback and tells the back end. */
export async function unlisten(event: string, eventId: number, handlerId?: number): Promise<void> {
  if (handlerId !== undefined) {
    internals()?.unregisterCallback(handlerId);
  }
  await invoke("plugin:event|unlisten", { event, eventId });
}

/** Listens to a back-end event ("chat-token"); resolves with its unlisten function. */
export async function listen<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn> {
  const handlerId = bridge().transformCallback((e) => handler(e as BridgeEvent<T>));
  const eventId = await invoke<number>("plugin:event|listen", {
    event,
    target: toTarget(options?.target),
    handler: handlerId,
  });
  return () => {
    void unlisten(event, eventId, handlerId);
  };
}

/** As `listen`, and stops after the first event. */
export async function once<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn> {
  let stop: UnlistenFn | undefined;
  let fired = false;
  stop = await listen<T>(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      stop?.();
      handler(e);
    },
    options,
  );
  return stop;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}

export async function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: toTarget(target), event, payload });
}

// ---- logged calls ------------------------------------------------------------

const apiLog = createLogger("API");

// Their arguments or results carry keys and secrets: only the name is logged.
const SECRET_COMMANDS = new Set([
  "get_config",
  "save_config",
  "get_env_value",
  "save_env_value",
  "get_ai_config",
  "save_provider",
  "set_skill_api_key",
  "set_skill_env",
]);

/** `invoke` with the call, the answer and any error in the "API" log. */
export async function invokeLogged<T = unknown>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  if (!isDesktopShell()) {
    throw new Error("当前不在桌面应用环境中，请通过 Tarnwick 桌面应用启动");
  }
  const secret = SECRET_COMMANDS.has(cmd);
  if (secret) {
    apiLog.apiCall(cmd);
  } else {
    apiLog.apiCall(cmd, args);
  }
  try {
    const result = await invoke<T>(cmd, args);
    if (secret) {
      apiLog.debug(`✅ API 响应: ${cmd}`);
    } else {
      apiLog.apiResponse(cmd, result);
    }
    return result;
  } catch (error) {
    if (secret) {
      apiLog.error(`❌ API 错误: ${cmd}`);
    } else {
      apiLog.apiError(cmd, error);
    }
    throw error;
  }
}

/** The named operations over `invokeLogged`, one command each. */
export class ApiClient {
  getServiceStatus = <T = unknown>() => invokeLogged<T>("get_service_status");
  startService = <T = unknown>() => invokeLogged<T>("start_service");
  stopService = <T = unknown>() => invokeLogged<T>("stop_service");
  restartService = <T = unknown>() => invokeLogged<T>("restart_service");
  getLogs = <T = unknown>(lines?: number) => invokeLogged<T>("get_logs", { lines });
  getSystemInfo = <T = unknown>() => invokeLogged<T>("get_system_info");
  checkOpenclawInstalled = <T = unknown>() => invokeLogged<T>("check_openclaw_installed");
  getOpenclawVersion = <T = unknown>() => invokeLogged<T>("get_openclaw_version");
  getConfig = <T = unknown>() => invokeLogged<T>("get_config");
  saveConfig = <T = unknown>(config: unknown) => invokeLogged<T>("save_config", { config });
  getEnvValue = <T = unknown>(key: string) => invokeLogged<T>("get_env_value", { key });
  saveEnvValue = <T = unknown>(key: string, value: string) => invokeLogged<T>("save_env_value", { key, value });
  getAIProviders = <T = unknown>() => invokeLogged<T>("get_ai_providers");
  getOfficialProviders = <T = unknown>() => invokeLogged<T>("get_official_providers");
  getAIConfig = <T = unknown>() => invokeLogged<T>("get_ai_config");
  saveProvider = <T = unknown>(
    providerName: string,
    baseUrl: string,
    apiKey: string | null | undefined,
    apiType: string,
    models: unknown[],
  ) => invokeLogged<T>("save_provider", { providerName, baseUrl, apiKey, apiType, models });
  deleteProvider = <T = unknown>(providerName: string) => invokeLogged<T>("delete_provider", { providerName });
  setPrimaryModel = <T = unknown>(modelId: string) => invokeLogged<T>("set_primary_model", { modelId });
  addAvailableModel = <T = unknown>(modelId: string) => invokeLogged<T>("add_available_model", { modelId });
  removeAvailableModel = <T = unknown>(modelId: string) => invokeLogged<T>("remove_available_model", { modelId });
  getChannelsConfig = <T = unknown>() => invokeLogged<T>("get_channels_config");
  saveChannelConfig = <T = unknown>(channel: unknown) => invokeLogged<T>("save_channel_config", { channel });
  runDoctor = <T = unknown>() => invokeLogged<T>("run_doctor");
  testAIConnection = <T = unknown>() => invokeLogged<T>("test_ai_connection");
  testChannel = <T = unknown>(channelType: string) => invokeLogged<T>("test_channel", { channelType });
  getInstalledSkills = <T = unknown>() => invokeLogged<T>("get_installed_skills");
  getMarketplaceSkills = <T = unknown>() => invokeLogged<T>("get_marketplace_skills");
  checkClawhubInstalled = <T = unknown>() => invokeLogged<T>("check_clawhub_installed");
  installClawhub = <T = unknown>() => invokeLogged<T>("install_clawhub");
  uninstallClawhub = <T = unknown>() => invokeLogged<T>("uninstall_clawhub");
  installSkill = <T = unknown>(skillName: string) => invokeLogged<T>("install_skill", { skillName });
  uninstallSkill = <T = unknown>(skillId: string) => invokeLogged<T>("uninstall_skill", { skillId });
  getGlobalSkillsConfig = <T = unknown>() => invokeLogged<T>("get_global_skills_config");
  saveGlobalSkillsConfig = <T = unknown>(config: unknown) => invokeLogged<T>("save_global_skills_config", { config });
  getSkillConfig = <T = unknown>(skillId: string) => invokeLogged<T>("get_skill_config", { skillId });
  saveSkillConfig = <T = unknown>(skillId: string, config: unknown) =>
    invokeLogged<T>("save_skill_config", { skillId, config });
  toggleSkillEnabled = <T = unknown>(skillId: string, enabled: boolean) =>
    invokeLogged<T>("toggle_skill_enabled", { skillId, enabled });
  setSkillEnv = <T = unknown>(skillId: string, key: string, value: string) =>
    invokeLogged<T>("set_skill_env", { skillId, key, value });
  setSkillApiKey = <T = unknown>(skillId: string, apiKey: string) =>
    invokeLogged<T>("set_skill_api_key", { skillId, apiKey });
  checkSkillUpdate = <T = unknown>(skillId: string) => invokeLogged<T>("check_skill_update", { skillId });
  checkAllSkillUpdates = <T = unknown>() => invokeLogged<T>("check_all_skill_updates");
  publishSkill = <T = unknown>(params: unknown) => invokeLogged<T>("publish_skill", { params });
  syncSkills = <T = unknown>(params: unknown) => invokeLogged<T>("sync_skills", { params });
  getPublishedSkills = <T = unknown>() => invokeLogged<T>("get_published_skills");
  validateSkill = <T = unknown>(path: string) => invokeLogged<T>("validate_skill", { path });
}

export const api = new ApiClient();
