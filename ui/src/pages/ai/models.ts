// The AI models page's preset match and the model list the provider dialog sends.
import type { ConfiguredProvider, ModelConfig, OfficialProvider } from "@/lib/commands";

export type {
  AIConfigSummary,
  AiTestResult,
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
