import { describe, expect, it } from "vitest";
import table from "../../../src/dispatch/command_names.cpp?raw";
import { BACKEND_COMMANDS, NOT_OFFERED_COMMANDS } from "./commands";

// The back end's command table is the one list of names; the page's map must follow it.
function backendNames(): string[] {
  return [...table.matchAll(/\{"([a-z_]+)",/g)].map((m) => m[1]);
}

describe("command map", () => {
  it("holds exactly the back end's 89 commands, and none it marks as not offered", () => {
    const names = backendNames();
    expect(names).toHaveLength(89);
    expect(Object.keys(BACKEND_COMMANDS).sort()).toEqual([...names].sort());
    expect(Object.keys(NOT_OFFERED_COMMANDS).filter((n) => names.includes(n))).toEqual([]);
  });
});
