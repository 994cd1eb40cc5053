// Text set-up: the two text tables, the lookup bound to React, and the
// language choices offered by the header's LanguageMenu.
//
// The interface starts in Simplified Chinese every time. The chosen language
// is written to local storage under `i18nextLng` but never read back, so no
// language detector is attached.
import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import enUS from "@/locales/en-US.json";
import zhCN from "@/locales/zh-CN.json";

export type LanguageCode = "zh-CN" | "en-US";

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

export const resources = {
  "zh-CN": { translation: zhCN },
  "en-US": { translation: enUS },
} as const;

void i18n.use(initReactI18next).init({
  resources,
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
  // The tables are bundled, so the set-up is done before the first render.
  initAsync: false,
  returnNull: false,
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

/** Page ids name their texts with the first "-" turned into "_" ("language-test" → "language_test"). */
function pageTextName(pageId: string): string {
  return pageId.replace("-", "_");
}

/** Key of a page's name, shown in the sidebar and as the header title. */
export function pageTitleKey(pageId: string): string {
  return `common.${pageTextName(pageId)}`;
}

/** Key of a page's one-line description under the header title. */
export function pageDescriptionKey(pageId: string): string {
  return `header.descriptions.${pageTextName(pageId)}`;
}

/** Key of a channel type's display name; callers give the catalogue's name as default. */
export function channelNameKey(channelType: string): string {
  return `channels.types.${channelType}.name`;
}

export default i18n;
