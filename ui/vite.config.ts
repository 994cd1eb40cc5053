/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readFileSync } from "node:fs";
import { fileURLToPath, URL } from "node:url";

// The fallback gateway token is one setting for the back end and the page: the
// CMake cache variable TARNWICK_FALLBACK_GATEWAY_TOKEN, handed in by the build.
// A build or test run outside CMake reads its default from CMakeLists.txt.
function fallbackTokenSetting(): string {
  const fromBuild = process.env.TARNWICK_FALLBACK_GATEWAY_TOKEN;
  if (fromBuild) return fromBuild;
  const cmake = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
  const found = /set\(TARNWICK_FALLBACK_GATEWAY_TOKEN "([^"]*)"/.exec(cmake);
  if (!found) throw new Error("CMakeLists.txt does not set TARNWICK_FALLBACK_GATEWAY_TOKEN");
  return found[1];
}
const fallbackToken = fallbackTokenSetting();

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  define: { __FALLBACK_GATEWAY_TOKEN__: JSON.stringify(fallbackToken) },
  server: {
    port: 5404,
    strictPort: true,
    host: "127.0.0.1",
    // The shipped policy (src/webview/guard/page_rules.cpp), relaxed for hot
    // reload: Vite's inline refresh preamble and its web socket.
    headers: {
      "Content-Security-Policy":
        "default-src 'none'; script-src 'self' 'unsafe-inline'; " +
        "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; " +
        "font-src 'self' data: https://fonts.gstatic.com; img-src 'self' data:; " +
        "connect-src 'self' ws://127.0.0.1:5404; base-uri 'none'; form-action 'none'",
    },
  },
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false },
  test: { environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"] },
});
