// Text set-up: the two text tables, the lookup bound to React, and the
// language choices offered by the header's LanguageMenu.
//
// The interface starts in Simplified Chinese every time. The chosen language
// is written to local storage under `i18nextLng` but never read back, so no
// language detector is attached.
//
// Each table comes in two parts (text-tables.ts): the sections the frame looks
// up, and the sections of the pages. Only the Chinese frame part is in the
// start-up script. The page part arrives before the first page opens
// (`loadPageTexts`), and the English table when English is first chosen.
import i18n, { type BackendModule, type ParseKeys, type ResourceLanguage, type TFunction } from "i18next";
import { initReactI18next } from "react-i18next";
import zhFrame from "texts:zh-CN/frame";

export type LanguageCode = "zh-CN" | "en-US";

/** A key of the text tables (the Chinese one holds every text): what t() and i18nKey take. */
export type TextKey = ParseKeys;

/**
 * A key put together at run time from data (a page id, a channel type, a name
 * the back end sends): the type check cannot tell it, so the locale test lists
 * the keys that such places build.
 */
export function runtimeKey(key: string): TextKey {
  return key as TextKey;
}

export interface LanguageChoice {
  code: LanguageCode;
  /** Entry text in the language menu, written in its own language. */
  label: string;
}

export const DEFAULT_LANGUAGE: LanguageCode = "zh-CN";
export const FALLBACK_LANGUAGE: LanguageCode = "zh-CN";
export const LANGUAGE_STORAGE_KEY = "i18nextLng";

/** The language menu's entries, in menu order. */
export const LANGUAGES: readonly LanguageChoice[] = [
  { code: "zh-CN", label: "简体中文" },
  { code: "en-US", label: "English" },
];

type Part = "frame" | "pages";
type PartLoader = () => Promise<{ default: ResourceLanguage }>;

const PARTS: Record<LanguageCode, Partial<Record<Part, PartLoader>>> = {
  "zh-CN": { pages: () => import("texts:zh-CN/pages") },
  "en-US": { frame: () => import("texts:en-US/frame"), pages: () => import("texts:en-US/pages") },
};

async function fetchParts(language: string, parts: Part[]): Promise<ResourceLanguage> {
  const loaders = parts.map((p) => PARTS[language as LanguageCode]?.[p]).filter((l) => l !== undefined);
  const tables = await Promise.all(loaders.map(async (load) => (await load()).default));
  return Object.assign({}, ...tables);
}

// Set once a page has asked for its texts: every language loaded from then on
// brings its page part along.
let pageTextsWanted = false;
const withPageTexts = new Map<string, Promise<void>>();

// i18next asks this for a table it does not hold yet; `changeLanguage` waits for it.
const laterTables: BackendModule = {
  type: "backend",
  init() {},
  read(language, _namespace, callback) {
    const load = async () => {
      const table = await fetchParts(language, ["frame"]);
      // Checked once the frame part is in, so that a page opened meanwhile gets its texts too.
      if (pageTextsWanted) {
        Object.assign(table, await fetchParts(language, ["pages"]));
        withPageTexts.set(language, Promise.resolve());
      }
      return table;
    };
    load().then(
      (table) => callback(null, table),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

/**
 * Brings in the page sections of every language loaded so far (Chinese, the
 * fallback, always is). The frame waits for it before it shows a page.
 */
export function loadPageTexts(): Promise<void> {
  pageTextsWanted = true;
  const languages = LANGUAGES.map((l) => l.code).filter((l) => i18n.hasResourceBundle(l, "translation"));
  return Promise.all(
    languages.map((language) => {
      let done = withPageTexts.get(language);
      if (done === undefined) {
        done = fetchParts(language, ["pages"]).then((table) => {
          i18n.addResourceBundle(language, "translation", table, true, true);
        });
        withPageTexts.set(language, done);
      }
      return done;
    }),
  ).then(() => undefined);
}

void i18n.use(laterTables).use(initReactI18next).init({
  resources: { "zh-CN": { translation: zhFrame } },
  partialBundledLanguages: true,
  lng: DEFAULT_LANGUAGE,
  fallbackLng: FALLBACK_LANGUAGE,
  supportedLngs: LANGUAGES.map((l) => l.code),
  ns: ["translation"],
  defaultNS: "translation",
  keySeparator: ".",
  // One namespace only: a ":" in a key or a default text is plain text.
  nsSeparator: false,
  // React escapes what it renders; values are inserted exactly as given.
  interpolation: { escapeValue: false },
  // The Chinese frame texts are bundled, so the set-up is done before the first render.
  initAsync: false,
  returnNull: false,
});

// The document names the language shown, so that a screen reader picks its voice.
i18n.on("languageChanged", (language) => {
  if (typeof document !== "undefined") document.documentElement.lang = language;
});

/** The language menu trigger's label: "中文" while Chinese is shown, else "EN". */
export function languageButtonLabel(code: string): string {
  return code === "zh-CN" ? "中文" : "EN";
}

/**
 * Switches the running page to `code` and records the choice in local
 * storage. The record is informational: the next start is Chinese again.
 */
export async function chooseLanguage(code: LanguageCode): Promise<void> {
  await i18n.changeLanguage(code);
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch (err) {
    console.warn("保存语言选择失败:", err);
  }
}

/** Items as a list of the language shown: "A、B" in Chinese, "A, B" in English. */
export function joinList(t: TFunction, items: readonly string[]): string {
  return items.join(t("common.list_separator"));
}

/** Page ids name their texts with the first "-" turned into "_" ("language-test" → "language_test"). */
function pageTextName(pageId: string): string {
  return pageId.replace("-", "_");
}

/** Key of a page's name, shown in the sidebar and as the header title. */
export function pageTitleKey(pageId: string): TextKey {
  return runtimeKey(`common.${pageTextName(pageId)}`);
}

/** Key of a page's one-line description under the header title. */
export function pageDescriptionKey(pageId: string): TextKey {
  return runtimeKey(`header.descriptions.${pageTextName(pageId)}`);
}

/** Key of a channel type's display name; callers give the catalogue's name as default. */
export function channelNameKey(channelType: string): TextKey {
  return runtimeKey(`channels.types.${channelType}.name`);
}

export default i18n;
