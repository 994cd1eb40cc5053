/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath, URL } from "node:url";

// The build's fallback gateway token comes from the same CMake setting as the
// back end's (TARNWICK_FALLBACK_GATEWAY_TOKEN), passed in by the build.
const fallbackToken = process.env.TARNWICK_FALLBACK_GATEWAY_TOKEN ?? "harbor-relay-default-passkey";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  define: { __FALLBACK_GATEWAY_TOKEN__: JSON.stringify(fallbackToken) },
  server: { port: 5404, strictPort: true, host: "127.0.0.1" },
  build: { outDir: "dist", emptyOutDir: true, sourcemap: false },
  test: { environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"] },
});
