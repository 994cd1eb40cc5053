import { afterEach, describe, expect, it } from "vitest";
import table from "../../../src/dispatch/command_names.cpp?raw";
import { ApiClient } from "./bridge";
import { BACKEND_COMMANDS } from "./commands";

// The back end's command table is the one list of names; the page's map must follow it.
function backendNames(): string[] {
  return [...table.matchAll(/\{"([a-z_]+)",/g)].map((m) => m[1]);
}

describe("command map", () => {
  afterEach(() => {
    delete window.__TARNWICK_INTERNALS__;
  });

  it("holds exactly the back end's 89 commands", () => {
    const names = backendNames();
    expect(names).toHaveLength(89);
    expect(Object.keys(BACKEND_COMMANDS).sort()).toEqual([...names].sort());
  });

  it("gives every ApiClient method a command the back end registers", async () => {
    const sent: string[] = [];
    window.__TARNWICK_INTERNALS__ = {
      invoke: async (cmd) => void sent.push(cmd),
      transformCallback: () => 0,
      unregisterCallback: () => {},
      channel: () => 0,
      deliver: () => {},
    };
    const client = new ApiClient();
    const methods = Object.entries(client) as [string, (...args: unknown[]) => Promise<unknown>][];
    for (const [, method] of methods) {
      await method();
    }
    expect(sent).toHaveLength(methods.length);
    const names = new Set(backendNames());
    expect(methods.map(([key], i) => [key, sent[i]]).filter(([, cmd]) => !names.has(cmd))).toEqual([]);
  });
});
