import { describe, expect, it } from "vitest";
import { plainLog } from "@/lib/tool-output";
import { failedAttempts, reasonsToCheck } from "./test-report";
import type { ModelAttempt } from "./models";

const attempt = (model: string, reason: ModelAttempt["reason"], answered = false): ModelAttempt => ({
  model,
  answered,
  error: answered ? null : "x",
  reason: answered ? null : reason,
  tries: 1,
});

describe("the connection test's report", () => {
  it("lists the models that failed and each reason to check once, the address first", () => {
    const attempts = [attempt("a/1", "timeout"), attempt("b/1", "refused"), attempt("c/1", "timeout"), attempt("d/1", null, true)];
    expect(failedAttempts(attempts).map((a) => a.model)).toEqual(["a/1", "b/1", "c/1"]);
    expect(reasonsToCheck(failedAttempts(attempts))).toEqual(["refused", "timeout"]);
    expect(failedAttempts(undefined)).toEqual([]);
    expect(reasonsToCheck([{ ...attempt("e/1", "other"), reason: null }])).toEqual(["other"]);
  });

  it("takes the terminal's colour and cursor codes out of the log", () => {
    const cases: [string, string][] = [
      ["\u001b[33m[agent/embedded]\u001b[39m run", "[agent/embedded] run"],
      ["\u001b[1;31mError\u001b[0m  \r\nnext\u001b[2K", "Error\nnext"],
      ["a\u001b7b\u001b8c", "abc"],
      ["  plain  \n", "plain"],
    ];
    for (const [raw, shown] of cases) expect(plainLog(raw)).toBe(shown);
  });
});
