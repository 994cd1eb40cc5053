// `ApiClient`: the table of named operations, each one logged command call.
// The calls go through the function it is built with (`invokeLogged` for the
// page's `api`), so the table itself adds no logic of its own.
import type { ArgsParam, ChannelConfig, CommandName, CommandReply, JsonValue, ModelConfig } from "./commands";

/**
 * Skill commands the page names that the back end does not offer: a call of
 * one is refused with the back end's not-found reply ("Command {name} not found").
 */
export const UNOFFERED_COMMANDS = [
  "save_global_skills_config",
  "get_skill_config",
  "save_skill_config",
  "set_skill_env",
  "set_skill_api_key",
  "check_skill_update",
  "check_all_skill_updates",
  "publish_skill",
  "sync_skills",
  "get_published_skills",
  "validate_skill",
] as const;
export type UnofferedCommand = (typeof UNOFFERED_COMMANDS)[number];

/** A logged command call: a command of the map with its typed arguments, or one the back end does not offer. */
export interface LoggedCall {
  <C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandReply<C>>;
  (cmd: UnofferedCommand, args: Record<string, unknown>): Promise<never>;
}

/** The named operations, one command each, with their parameters as the argument keys in order. */
export class ApiClient {
  readonly #call: LoggedCall;
  constructor(call: LoggedCall) {
    this.#call = call;
  }

  getServiceStatus = () => this.#call("get_service_status");
  startService = () => this.#call("start_service");
  stopService = () => this.#call("stop_service");
  restartService = () => this.#call("restart_service");
  getLogs = (lines?: number) => this.#call("get_logs", { lines });
  getSystemInfo = () => this.#call("get_system_info");
  checkOpenclawInstalled = () => this.#call("check_openclaw_installed");
  getOpenclawVersion = () => this.#call("get_openclaw_version");
  getConfig = () => this.#call("get_config");
  saveConfig = (config: JsonValue) => this.#call("save_config", { config });
  getEnvValue = (key: string) => this.#call("get_env_value", { key });
  saveEnvValue = (key: string, value: string) => this.#call("save_env_value", { key, value });
  getAIProviders = () => this.#call("get_ai_providers");
  getOfficialProviders = () => this.#call("get_official_providers");
  getAIConfig = () => this.#call("get_ai_config");
  saveProvider = (
    providerName: string,
    baseUrl: string,
    apiKey: string | null | undefined,
    apiType: string,
    models: ModelConfig[],
  ) => this.#call("save_provider", { providerName, baseUrl, apiKey, apiType, models });
  deleteProvider = (providerName: string) => this.#call("delete_provider", { providerName });
  setPrimaryModel = (modelId: string) => this.#call("set_primary_model", { modelId });
  addAvailableModel = (modelId: string) => this.#call("add_available_model", { modelId });
  removeAvailableModel = (modelId: string) => this.#call("remove_available_model", { modelId });
  getChannelsConfig = () => this.#call("get_channels_config");
  saveChannelConfig = (channel: ChannelConfig) => this.#call("save_channel_config", { channel });
  runDoctor = () => this.#call("run_doctor");
  testAIConnection = () => this.#call("test_ai_connection");
  testChannel = (channelType: string) => this.#call("test_channel", { channelType });
  getInstalledSkills = () => this.#call("get_installed_skills");
  // No limit: the back end's default applies.
  getMarketplaceSkills = () => this.#call("get_marketplace_skills");
  checkClawhubInstalled = () => this.#call("check_clawhub_installed");
  installClawhub = () => this.#call("install_clawhub");
  uninstallClawhub = () => this.#call("uninstall_clawhub");
  installSkill = (skillName: string) => this.#call("install_skill", { skillName });
  uninstallSkill = (skillId: string) => this.#call("uninstall_skill", { skillId });
  getGlobalSkillsConfig = () => this.#call("get_global_skills_config");
  saveGlobalSkillsConfig = (config: JsonValue) => this.#call("save_global_skills_config", { config });
  getSkillConfig = (skillId: string) => this.#call("get_skill_config", { skillId });
  saveSkillConfig = (skillId: string, config: JsonValue) => this.#call("save_skill_config", { skillId, config });
  toggleSkillEnabled = (skillId: string, enabled: boolean) => this.#call("toggle_skill_enabled", { skillId, enabled });
  setSkillEnv = (skillId: string, key: string, value: string) => this.#call("set_skill_env", { skillId, key, value });
  setSkillApiKey = (skillId: string, apiKey: string) => this.#call("set_skill_api_key", { skillId, apiKey });
  checkSkillUpdate = (skillId: string) => this.#call("check_skill_update", { skillId });
  checkAllSkillUpdates = () => this.#call("check_all_skill_updates", {});
  publishSkill = (params: JsonValue) => this.#call("publish_skill", { params });
  syncSkills = (params: JsonValue) => this.#call("sync_skills", { params });
  getPublishedSkills = () => this.#call("get_published_skills", {});
  validateSkill = (path: string) => this.#call("validate_skill", { path });
}
