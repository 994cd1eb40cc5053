import { afterEach, describe, expect, it } from "vitest";
import table from "../../../src/dispatch/command_names.cpp?raw";
import { ApiClient, invokeLogged, UNOFFERED_COMMANDS } from "./bridge";
import { BACKEND_COMMANDS } from "./commands";

// The back end's command table is the one list of names; the page's map must follow it.
function backendNames(): string[] {
  return [...table.matchAll(/\{"([a-z_]+)",/g)].map((m) => m[1]);
}

describe("command map", () => {
  afterEach(() => {
    delete window.__TARNWICK_INTERNALS__;
  });

  it("holds exactly the back end's commands", () => {
    const names = backendNames();
    expect(names.length).toBeGreaterThan(0);
    expect(new Set(names).size).toBe(names.length);
    expect(Object.keys(BACKEND_COMMANDS).sort()).toEqual([...names].sort());
  });

  it("gives ApiClient the 45 operations, each a command the back end registers or one it does not offer", async () => {
    const sent: { cmd: string; args: unknown }[] = [];
    window.__TARNWICK_INTERNALS__ = {
      invoke: async (cmd, args) => void sent.push({ cmd, args }),
      transformCallback: () => 0,
      unregisterCallback: () => {},
      channel: () => 0,
      deliver: () => {},
    };
    const client = new ApiClient(invokeLogged);
    const methods = Object.entries(client).filter(([, v]) => typeof v === "function") as [string, (...args: unknown[]) => Promise<unknown>][];
    expect(methods).toHaveLength(45);
    for (const [, method] of methods) {
      // Each parameter a text of its own position, so the order of the argument keys shows.
      await method("p0", "p1", "p2", "p3", "p4");
    }
    expect(sent).toHaveLength(45);
    const names = new Set(backendNames());
    const unoffered = sent.map((s) => s.cmd).filter((cmd) => !names.has(cmd));
    expect(unoffered.sort()).toEqual([...UNOFFERED_COMMANDS].sort());
    const byCommand = Object.fromEntries(sent.map((s) => [s.cmd, s.args]));
    expect(byCommand.set_skill_env).toEqual({ skillId: "p0", key: "p1", value: "p2" });
    expect(Object.keys(byCommand.save_provider as object)).toEqual(["providerName", "baseUrl", "apiKey", "apiType", "models"]);
    expect(byCommand.get_marketplace_skills).toEqual({});
  });
});
