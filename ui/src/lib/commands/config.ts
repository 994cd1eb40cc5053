// The agent configuration: the document, providers, models and messaging channels.
import { command, type JsonValue, type NoArgs } from "./core";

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

/** What an import would take away from the current document. */
export interface ImportPreview {
  lostProviders: string[];
  lostChannels: string[];
  incomingProviders: string[];
  incomingChannels: string[];
}

/** The back end's configuration commands. */
export const CONFIG_COMMANDS = {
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
};
