// The lookups' keys, for the type check: every key given to t() or i18nKey is
// a text of the Chinese table (the fallback, which holds every text), keys put
// together from a literal prefix included, as in t(`${prefix}info`). A key
// built from data at run time goes through runtimeKey (index.ts).
import "i18next";
import type zhCN from "@/locales/zh-CN.json";

declare module "i18next" {
  interface CustomTypeOptions {
    defaultNS: "translation";
    resources: { translation: typeof zhCN };
    returnNull: false;
    // One namespace, no ":" in keys, as the set-up configures it.
    nsSeparator: false;
    // The placeholders stay unchecked: typing them from every text slows the check by half again.
    parseInterpolation: false;
    strictInterpolationChecks: false;
  }
}
