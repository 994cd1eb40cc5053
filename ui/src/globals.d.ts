declare const __FALLBACK_GATEWAY_TOKEN__: string;

/** A part of a text table ("texts:zh-CN/frame", "texts:en-US/pages"): see text-tables.ts. */
declare module "texts:*" {
  const part: import("i18next").ResourceLanguage;
  export default part;
}
