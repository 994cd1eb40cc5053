import { describe, expect, it } from "vitest";
import { brokenRule, readRefusal } from "./save-refusal";

describe("a refused settings save", () => {
  it("names each field the validator refused once, with its rule, and keeps the validator's lines alone", () => {
    const r = readRefusal(
      "保存设置失败: 配置校验未通过:\n" +
        "agents.defaults.compaction.reserveTokensFloor: Too small: expected number to be >=0\n" +
        "agents.defaults.compaction.reserveTokensFloor: Invalid input: expected number, received string\n" +
        "agents.defaults.memorySearch.provider: Invalid option\n" +
        "somewhere.else: Unrecognized key",
    );
    expect(r.fields.map((f) => [f.field.id, f.rule])).toEqual([
      ["compaction-floor", { kind: "min", value: "0" }],
      ["memory-search", { kind: "other" }],
    ]);
    expect(r.tool).toBe(
      "agents.defaults.compaction.reserveTokensFloor: Too small: expected number to be >=0\n" +
        "agents.defaults.compaction.reserveTokensFloor: Invalid input: expected number, received string\n" +
        "agents.defaults.memorySearch.provider: Invalid option\n" +
        "somewhere.else: Unrecognized key",
    );
  });

  it("reads the bounds and kinds of Zod's words", () => {
    const cases: [string, ReturnType<typeof brokenRule>][] = [
      ["Too small: expected number to be >=1", { kind: "min", value: "1" }],
      ["Too small: expected number to be >0", { kind: "above", value: "0" }],
      ["Too big: expected number to be <=5", { kind: "max", value: "5" }],
      ["Too big: expected number to be <2.5", { kind: "below", value: "2.5" }],
      ["Invalid input: expected number, received string", { kind: "number" }],
      ["Invalid input: expected int, received number", { kind: "number" }],
      ["Unrecognized key: \"x\"", { kind: "other" }],
    ];
    for (const [message, rule] of cases) expect(brokenRule(message), message).toEqual(rule);
  });

  it("keeps any other refusal as its text, without the back end's lead", () => {
    const r = readRefusal("保存设置失败: 配置校验失败: 找不到 openclaw 命令");
    expect(r.fields).toEqual([]);
    expect(r.tool).toBe("配置校验失败: 找不到 openclaw 命令");
  });
});
