/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { textTables } from "./text-tables";
import { startScriptCheck } from "./start-script";
import { readFileSync } from "node:fs";
import { fileURLToPath, URL } from "node:url";

// The build settings shared with the back end (../build_settings.json, which
// CMake reads too). A CMake build hands in its own fallback token, which may
// have been set apart from the file's default.
interface BuildSettings {
  fallbackGatewayToken: string;
  devServer: { host: string; port: number };
}
const settings = JSON.parse(
  readFileSync(new URL("../build_settings.json", import.meta.url), "utf8"),
) as BuildSettings;
const fallbackToken = process.env.TARNWICK_FALLBACK_GATEWAY_TOKEN || settings.fallbackGatewayToken;

export default defineConfig({
  plugins: [react(), tailwindcss(), textTables(), startScriptCheck()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  define: {
    __FALLBACK_GATEWAY_TOKEN__: JSON.stringify(fallbackToken),
    __SKILLS_REGISTRY_SITE__: JSON.stringify(settings.skillsRegistrySite),
    // The translation services' addresses; a test build may point them elsewhere.
    __TRANSLATION_SERVICES__: JSON.stringify(
      process.env.TARNWICK_TRANSLATION_SERVICES ? JSON.parse(process.env.TARNWICK_TRANSLATION_SERVICES) : settings.translationServices,
    ),
  },
  server: {
    port: settings.devServer.port,
    strictPort: true,
    // The page's own folder, and the back end's command list that the command
    // map's test reads as text.
    fs: { allow: [".", "../src/dispatch/command_names.cpp"] },
    host: settings.devServer.host,
    // The shipped policy (src/webview/guard/page_rules.cpp), relaxed for hot
    // reload: Vite's inline refresh preamble and its web socket.
    headers: {
      "Content-Security-Policy":
        "default-src 'none'; script-src 'self' 'unsafe-inline'; " +
        "style-src 'self' 'unsafe-inline'; " +
        "font-src 'self' data:; img-src 'self' data:; " +
        `connect-src 'self' ws://${settings.devServer.host}:${settings.devServer.port}; base-uri 'none'; form-action 'none'`,
    },
  },
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false },
  // A shared machine can be slow: a page test that renders Markdown may take seconds.
  test: { environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"], testTimeout: 20000 },
});
