import { describe, expect, it } from "vitest";

describe("build", () => {
  it("defines the fallback token setting", () => {
    expect(typeof __FALLBACK_GATEWAY_TOKEN__).toBe("string");
  });
});
