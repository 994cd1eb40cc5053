// Chinese translations of skill descriptions through public translation
// services (their addresses are build settings), kept for 7 days in local
// storage. A failed or empty translation is neither kept nor returned as one.
declare const __TRANSLATION_SERVICES__: { mymemory: string; libre: string; googleFree: string };

export type Engine = "mymemory" | "libre" | "google-free";
export interface TranslateOptions {
  engine?: Engine;
  sourceLanguage?: string;
  targetLanguage?: string;
  useCache?: boolean;
}

export const CACHE_KEY = "skill-translations-cache";
export const CACHE_LIFE_MS = 604_800_000;
/** Each request is given up after this long. */
export const REQUEST_TIMEOUT_MS = 15_000;

type Cache = Record<string, { text: string; timestamp: number }>;

const services = () =>
  typeof __TRANSLATION_SERVICES__ === "undefined"
    ? { mymemory: "https://api.mymemory.translated.net", libre: "https://libretranslate.com", googleFree: "https://translate.googleapis.com" }
    : __TRANSLATION_SERVICES__;

export function detectLanguage(text: string): "zh" | "en" | "unknown" {
  if (/[\u4e00-\u9fa5]/.test(text)) return "zh";
  if (text.length > 0 && /^[A-Za-z0-9\s\p{P}]+$/u.test(text)) return "en";
  return "unknown";
}

export function liveEntries(cache: Cache, now: number): Cache {
  return Object.fromEntries(Object.entries(cache).filter(([, e]) => now - e.timestamp < CACHE_LIFE_MS));
}

function readCache(): Cache {
  try {
    const raw = localStorage.getItem(CACHE_KEY);
    const parsed: unknown = raw ? JSON.parse(raw) : {};
    return liveEntries(typeof parsed === "object" && parsed !== null ? (parsed as Cache) : {}, Date.now());
  } catch (e) {
    console.error("Failed to load translation cache:", e);
    return {};
  }
}

async function fetchJson(url: string, init?: RequestInit): Promise<{ status: number; ok: boolean; body: unknown }> {
  const response = await fetch(url, { ...init, signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS) });
  return { status: response.status, ok: response.ok, body: response.ok ? await response.json() : null };
}

async function ask(engine: Engine, text: string, source: string, target: string): Promise<string> {
  const s = services();
  if (engine === "libre") {
    const r = await fetchJson(`${s.libre}/translate`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ q: text, source, target, format: "text" }),
    });
    if (!r.ok) throw new Error(`LibreTranslate API error: ${r.status}`);
    return String((r.body as { translatedText?: unknown }).translatedText ?? "");
  }
  if (engine === "google-free") {
    const r = await fetchJson(
      `${s.googleFree}/translate_a/single?client=gtx&sl=${source}&tl=${target}&dt=t&q=${encodeURIComponent(text)}`,
    );
    if (!r.ok) throw new Error(`Google Translate API error: ${r.status}`);
    const first = (r.body as unknown[][][] | null)?.[0];
    if (!Array.isArray(first) || !Array.isArray(first[0]) || first[0][0] === undefined) {
      throw new Error("Invalid response format from Google Translate");
    }
    return first.map((entry) => String(entry[0] ?? "")).join("");
  }
  const r = await fetchJson(`${s.mymemory}/get?q=${encodeURIComponent(text)}&langpair=${source}|${target}`);
  if (!r.ok) throw new Error(`MyMemory API error: ${r.status}`);
  const body = r.body as { responseStatus?: number; responseDetails?: string; responseData?: { translatedText?: string } };
  if (body.responseStatus !== 200) throw new Error(`MyMemory API error: ${body.responseDetails}`);
  return String(body.responseData?.translatedText ?? "");
}

export async function translateText(text: string, options: TranslateOptions = {}): Promise<string> {
  const { engine = "mymemory", sourceLanguage = "en", targetLanguage = "zh", useCache = true } = options;
  if (!text.trim() || detectLanguage(text) === targetLanguage) return text;
  const key = `${sourceLanguage}-${targetLanguage}:${text}`;
  if (useCache) {
    const hit = readCache()[key];
    if (hit) {
      console.log("Using cached translation");
      return hit.text;
    }
  }
  let result: string;
  try {
    result = await ask(engine, text, sourceLanguage, targetLanguage);
  } catch (e) {
    console.error(`Translation failed with ${engine}:`, e);
    if (engine === "mymemory") throw new Error("翻译服务暂时不可用", { cause: e });
    try {
      result = await ask("mymemory", text, sourceLanguage, targetLanguage);
    } catch (again) {
      console.error("Fallback translation also failed:", again);
      throw new Error("所有翻译服务均不可用", { cause: again });
    }
  }
  // An empty answer is no translation: it is not kept, and the caller is told.
  if (!result.trim()) throw new Error("翻译服务暂时不可用");
  if (useCache) {
    try {
      const cache = readCache();
      cache[key] = { text: result, timestamp: Date.now() };
      localStorage.setItem(CACHE_KEY, JSON.stringify(cache));
    } catch (e) {
      console.error("Failed to save translation cache:", e);
    }
  }
  return result;
}

/** One after the other, 500 ms apart; a failed item is reported as such (null). */
export async function translateBatch(
  texts: string[],
  options: TranslateOptions = {},
  onProgress?: (done: number, total: number) => void,
  pause: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
): Promise<(string | null)[]> {
  const out: (string | null)[] = [];
  for (let i = 0; i < texts.length; i++) {
    try {
      out.push(await translateText(texts[i], options));
      onProgress?.(i + 1, texts.length);
      if (i < texts.length - 1) await pause(500);
    } catch (e) {
      console.error(`Failed to translate text ${i}:`, e);
      out.push(null);
    }
  }
  return out;
}
