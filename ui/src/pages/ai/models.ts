// The records of the AI models page and the model list the provider dialog sends.
export interface SuggestedModel {
  id: string;
  name: string;
  description?: string;
  context_window: number | null;
  max_tokens: number | null;
  recommended: boolean;
}
export interface OfficialProvider {
  id: string;
  name: string;
  icon: string;
  default_base_url: string | null;
  api_type: string;
  suggested_models: SuggestedModel[];
  requires_api_key?: boolean;
  docs_url: string | null;
}
export interface ModelCost {
  input: number;
  output: number;
  cache_read?: number;
  cache_write?: number;
  cacheRead?: number;
  cacheWrite?: number;
}
export interface ConfiguredModel {
  full_id: string;
  id: string;
  name: string;
  api_type: string | null;
  context_window: number | null;
  max_tokens: number | null;
  reasoning?: boolean | null;
  input?: string[] | null;
  cost: ModelCost | null;
  is_primary: boolean;
}
export interface ConfiguredProvider {
  name: string;
  base_url: string;
  api_key?: string | null;
  api_key_masked: string | null;
  has_api_key: boolean;
  api_type?: string;
  models: ConfiguredModel[];
}
export interface AIConfigSummary {
  primary_model: string | null;
  configured_providers: ConfiguredProvider[];
  available_models: string[];
}
export interface AiTestResult {
  success: boolean;
  provider: string;
  model: string;
  response: string | null;
  error: string | null;
  latency_ms: number | null;
}

/** The first preset whose id is contained in the provider's name. */
export function matchingPreset(name: string, presets: OfficialProvider[]): OfficialProvider | undefined {
  return presets.find((p) => name.includes(p.id));
}

const given = (v: number | null | undefined): v is number => typeof v === "number" && v !== 0;

/**
 * The model records for `save_provider`. A stored model keeps what the dialog
 * does not edit (its prices, `reasoning` and input kinds); a new one carries
 * the defaults and no prices.
 */
export function buildModels(
  selected: string[],
  api: string,
  preset: OfficialProvider | undefined,
  editing: ConfiguredProvider | null,
): Record<string, unknown>[] {
  return selected.map((id) => {
    const suggested = preset?.suggested_models.find((m) => m.id === id);
    const stored = editing?.models.find((m) => m.id === id);
    const record: Record<string, unknown> = {
      id,
      name: suggested?.name || stored?.name || id,
      api,
      input: stored?.input && stored.input.length > 0 ? stored.input : ["text", "image"],
      contextWindow: given(suggested?.context_window)
        ? suggested!.context_window
        : given(stored?.context_window)
          ? stored!.context_window
          : 200000,
      maxTokens: given(suggested?.max_tokens) ? suggested!.max_tokens : given(stored?.max_tokens) ? stored!.max_tokens : 8192,
      reasoning: stored?.reasoning === true,
    };
    if (stored?.cost) {
      const c = stored.cost;
      record.cost = {
        input: c.input,
        output: c.output,
        cacheRead: c.cacheRead ?? c.cache_read ?? 0,
        cacheWrite: c.cacheWrite ?? c.cache_write ?? 0,
      };
    }
    return record;
  });
}
