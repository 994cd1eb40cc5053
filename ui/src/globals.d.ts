declare const __FALLBACK_GATEWAY_TOKEN__: string;
