// The descriptions translated on request, one or all listed, kept in local
// storage between visits.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { SkillView } from "./skills-service";
import { translateBatch, translateText } from "./translate";

export const TRANSLATION_STATE_KEY = "skill-translations-state";
const TRANSLATE_OPTIONS = { sourceLanguage: "en", targetLanguage: "zh", useCache: true } as const;

function readTranslations(): Record<string, string> {
  try {
    const raw = localStorage.getItem(TRANSLATION_STATE_KEY);
    return raw ? (JSON.parse(raw) as Record<string, string>) : {};
  } catch (e) {
    console.error("Failed to load translation state:", e);
    return {};
  }
}

export function useSkillTranslations(listed: SkillView[]) {
  const { t } = useTranslation();
  const [translations, setTranslations] = useState<Record<string, string>>(readTranslations);
  const [translating, setTranslating] = useState<Set<string>>(new Set());
  const [batch, setBatch] = useState<{ current: number; total: number } | null>(null);

  useEffect(() => {
    if (Object.keys(translations).length > 0) localStorage.setItem(TRANSLATION_STATE_KEY, JSON.stringify(translations));
  }, [translations]);

  const translateOne = async (s: SkillView) => {
    if (translations[s.id]) {
      setTranslations(({ [s.id]: _dropped, ...rest }) => rest);
      return;
    }
    setTranslating((set) => new Set(set).add(s.id));
    try {
      const text = await translateText(s.description, TRANSLATE_OPTIONS);
      setTranslations((m) => ({ ...m, [s.id]: text }));
    } catch (e) {
      console.error("Translation failed:", e);
      window.alert(t("settings.skills.management.translate_one_failed"));
    } finally {
      setTranslating((set) => {
        const next = new Set(set);
        next.delete(s.id);
        return next;
      });
    }
  };

  const translateAll = async () => {
    if (batch) return;
    const candidates = listed.filter((s) => !translations[s.id]);
    if (candidates.length === 0) {
      window.alert(t("settings.skills.management.all_translated", { defaultValue: "所有技能已翻译" }));
      return;
    }
    if (!window.confirm(t("settings.skills.management.confirm_translate", { count: candidates.length, defaultValue: "确定要翻译 {{count}} 个技能吗？" }))) return;
    setBatch({ current: 0, total: candidates.length });
    try {
      const results = await translateBatch(candidates.map((s) => s.description), TRANSLATE_OPTIONS, (current, total) => setBatch({ current, total }));
      const done: Record<string, string> = {};
      results.forEach((r, i) => {
        if (r !== null) done[candidates[i].id] = r;
      });
      setTranslations((m) => ({ ...m, ...done }));
      window.alert(t("settings.skills.management.translate_success", { count: Object.keys(done).length, defaultValue: "成功翻译 {{count}} 个技能" }));
    } catch (e) {
      console.error("Batch translation failed:", e);
      window.alert(t("settings.skills.management.translate_failed", { defaultValue: "批量翻译失败，请稍后重试" }));
    } finally {
      setBatch(null);
    }
  };

  const clearTranslations = () => {
    if (!window.confirm(t("settings.skills.management.confirm_clear", { defaultValue: "确定要清除所有翻译吗？" }))) return;
    setTranslations({});
    localStorage.removeItem(TRANSLATION_STATE_KEY);
  };

  return { translations, translating, batch, translateOne, translateAll, clearTranslations };
}
