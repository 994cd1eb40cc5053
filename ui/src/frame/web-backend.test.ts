import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge } from "@/lib/fake-bridge";
import {
  buildWebBackendAddress,
  FALLBACK_DASHBOARD_URL,
  FALLBACK_GATEWAY_TOKEN,
  maskGatewaySecrets,
  openWebBackend,
} from "./web-backend";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

const FB = "harbor-relay-default-passkey";
const SESSION = "session=agent%3Amain%3Amain";

describe("web back end address", () => {
  it("holds the build setting of the fallback token (its shipped value here)", () => {
    expect(FALLBACK_GATEWAY_TOKEN).toBe(FB);
    expect(FALLBACK_DASHBOARD_URL).toBe(`http://127.0.0.1:18789/chat?token=${FB}&${SESSION}`);
  });

  it("adds the missing parameters and keeps those the answer has", () => {
    const cases: { answer: string; token?: string; want: string }[] = [
      // The back end's usual answer: token present, password and session added.
      {
        answer: "http://127.0.0.1:18789/chat?token=abc123",
        want: `http://127.0.0.1:18789/chat?token=abc123&password=${FB}&${SESSION}`,
      },
      // All three present: unchanged.
      {
        answer: "http://127.0.0.1:18789/chat?token=a&password=b&session=c",
        want: "http://127.0.0.1:18789/chat?token=a&password=b&session=c",
      },
      // No query at all: the token starts one.
      { answer: "http://127.0.0.1:18789/chat", want: `http://127.0.0.1:18789/chat?token=${FB}&password=${FB}&${SESSION}` },
      // A query without a token: the token joins it with "&".
      {
        answer: "https://host:18789/chat?x=1",
        want: `https://host:18789/chat?x=1&token=${FB}&password=${FB}&${SESSION}`,
      },
      // The first address is taken out of surrounding text, trimmed.
      {
        answer: "Dashboard: http://127.0.0.1:18789/chat?token=t1&password=p1&session=s1 (copied)\nhttp://other",
        want: "http://127.0.0.1:18789/chat?token=t1&password=p1&session=s1",
      },
      // No address: only the query parameters remain.
      { answer: "no address here", want: `?token=${FB}&password=${FB}&${SESSION}` },
      { answer: "", want: `?token=${FB}&password=${FB}&${SESSION}` },
      // Values that need encoding cannot break the address or leak into another parameter.
      {
        answer: "http://127.0.0.1:18789/chat",
        token: "a&b=c#d e/+?%",
        want: "http://127.0.0.1:18789/chat?token=a%26b%3Dc%23d%20e%2F%2B%3F%25&password=a%26b%3Dc%23d%20e%2F%2B%3F%25&" + SESSION,
      },
    ];
    for (const c of cases) {
      expect(buildWebBackendAddress(c.answer, c.token), c.answer).toBe(c.want);
    }
  });

  it("an encoded value parses back to the token itself", () => {
    const token = "k&password=stolen#frag";
    const url = new URL(buildWebBackendAddress("http://127.0.0.1:18789/chat", token));
    expect(url.searchParams.get("token")).toBe(token);
    expect(url.searchParams.get("password")).toBe(token);
    expect(url.searchParams.get("session")).toBe("agent:main:main");
    expect(url.hash).toBe("");
  });

  it("masks token and password values and any copy of the fallback token", () => {
    const cases: [string, string][] = [
      [`http://h/chat?token=abc&password=${FB}&${SESSION}`, `http://h/chat?token=***&password=***&${SESSION}`],
      [`?token=${FB}&password=${FB}`, "?token=***&password=***"],
      [`open failed for ${FB}`, "open failed for ***"],
      ["nothing secret", "nothing secret"],
    ];
    for (const [text, want] of cases) {
      expect(maskGatewaySecrets(text)).toBe(want);
    }
  });
});

describe("openWebBackend", () => {
  beforeEach(() => {
    fakeBridge.reset();
    vi.restoreAllMocks();
  });

  function consoleText(spy: { mock: { calls: unknown[][] } }): string {
    return spy.mock.calls.map((c) => c.map(String).join(" ")).join("\n");
  }

  it("opens the built address and never prints a token", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    fakeBridge.answer("get_openclaw_dashboard_url", "http://127.0.0.1:18789/chat?token=mine").answer("plugin:shell|open", null);
    await expect(openWebBackend()).resolves.toBeNull();
    expect(fakeBridge.calls[1]).toEqual({
      name: "plugin:shell|open",
      args: { path: `http://127.0.0.1:18789/chat?token=mine&password=${FB}&${SESSION}` },
    });
    const printed = consoleText(log);
    expect(printed).toContain("跳转到网页版后台:");
    expect(printed).not.toContain(FB);
    expect(printed).not.toContain("mine");
  });

  it("opens the fallback address when the address call fails, and settles when that fails too", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeBridge.fail("get_openclaw_dashboard_url", "boom").answer("plugin:shell|open", null);
    await expect(openWebBackend()).resolves.toBeNull();
    expect(fakeBridge.calls.at(-1)).toEqual({ name: "plugin:shell|open", args: { path: FALLBACK_DASHBOARD_URL } });
    expect(consoleText(err)).toContain("打开网页版后台失败: boom");

    fakeBridge.reset();
    fakeBridge.answer("get_openclaw_dashboard_url", "http://x/chat").fail("plugin:shell|open", `refused ${FALLBACK_DASHBOARD_URL}`);
    // The reason the fallback failed comes back for the user, masked like the console lines.
    const reason = await openWebBackend();
    expect(fakeBridge.names()).toEqual(["get_openclaw_dashboard_url", "plugin:shell|open", "plugin:shell|open"]);
    expect(reason).toBe("refused http://127.0.0.1:18789/chat?token=***&session=agent%3Amain%3Amain");
    expect(consoleText(err)).not.toContain(FB);
  });

  it("passes an answer without an address on as bare parameters", async () => {
    vi.spyOn(console, "log").mockImplementation(() => {});
    fakeBridge.answer("get_openclaw_dashboard_url", "gateway not configured").answer("plugin:shell|open", null);
    await openWebBackend();
    expect(fakeBridge.calls[1].args).toEqual({ path: `?token=${FB}&password=${FB}&${SESSION}` });
  });
});
