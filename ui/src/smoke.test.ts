import { describe, expect, it } from "vitest";
import settings from "../../build_settings.json";
import { FALLBACK_GATEWAY_TOKEN } from "./frame/web-backend";

// The build hands its own token in through the environment, else the settings file's.
const handedIn = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env
  .TARNWICK_FALLBACK_GATEWAY_TOKEN;

describe("build", () => {
  it("defines the fallback token setting as the build settings give it, and the page sends that one", () => {
    const want = handedIn || settings.fallbackGatewayToken;
    expect(want).not.toBe("");
    expect(__FALLBACK_GATEWAY_TOKEN__).toBe(want);
    expect(FALLBACK_GATEWAY_TOKEN).toBe(want);
  });
});
