// The AI models page's preset match and the model list the provider dialog sends.
import type { AIConfigSummary, ConfiguredProvider, ModelConfig, OfficialProvider } from "@/lib/commands";

export type {
  AIConfigSummary,
  AiTestResult,
  ModelAttempt,
  ConfiguredModel,
  ConfiguredProvider,
  OfficialProvider,
} from "@/lib/commands";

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
): ModelConfig[] {
  return selected.map((id) => {
    const suggested = preset?.suggested_models.find((m) => m.id === id);
    const stored = editing?.models.find((m) => m.id === id);
    const record: ModelConfig = {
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
      record.cost = { input: c.input, output: c.output, cacheRead: c.cacheRead, cacheWrite: c.cacheWrite };
    }
    return record;
  });
}

/** `base`-custom, or the first of `base`-custom-2, -3 … that no provider holds. */
export function freeProviderName(base: string, taken: readonly string[]): string {
  const first = `${base}-custom`;
  if (!taken.includes(first)) return first;
  for (let n = 2; ; n += 1) {
    const name = `${first}-${n}`;
    if (!taken.includes(name)) return name;
  }
}

/**
 * The models the agent may use: the registered ones, or, when none is
 * registered, every model of every provider (OpenClaw then allows them all).
 */
export function availableModels(summary: AIConfigSummary | null): string[] {
  if (!summary) return [];
  if (summary.available_models.length > 0) return summary.available_models;
  return summary.configured_providers.flatMap((p) => p.models.map((m) => m.full_id));
}

/** Every model the providers offer, as full ids. */
export function configuredModelIds(summary: AIConfigSummary | null): string[] {
  return summary?.configured_providers.flatMap((p) => p.models.map((m) => m.full_id)) ?? [];
}

/**
 * The primary model that saving `name` with `selected` models would drop: the
 * primary names the provider and its model is not among the selection.
 */
export function droppedPrimary(primary: string | null, name: string, selected: readonly string[]): string | null {
  if (!primary || name === "" || !primary.startsWith(`${name}/`)) return null;
  return selected.includes(primary.slice(name.length + 1)) ? null : primary;
}
