import { describe, expect, it } from "vitest";
import { errorText } from "./errors";

describe("errorText", () => {
  it("tells a failure's text, with or without a fallback, whatever was thrown", () => {
    const withMessage = { message: "the gateway refused", code: 7 };
    const cases: [what: string, error: unknown, fallback: string | undefined, want: string][] = [
      ["a rejection text", "port taken", undefined, "port taken"],
      ["a rejection text before the fallback", "text", "fallback", "text"],
      ["an empty rejection text", "", undefined, ""],
      ["an empty rejection text, with a fallback", "", "fallback", "fallback"],
      ["an Error", new Error("disk full"), undefined, "disk full"],
      ["an Error before the fallback", new TypeError("bad type"), "fallback", "bad type"],
      ["an Error without a message", new Error(""), undefined, ""],
      ["an Error without a message, with a fallback", new Error(""), "fallback", "fallback"],
      ["an object with a message", withMessage, undefined, "the gateway refused"],
      ["an object with a message, with a fallback", withMessage, "fallback", "the gateway refused"],
      ["an object whose message is no text", { message: 42 }, "fallback", "fallback"],
      ["a number", 42, undefined, "42"],
      ["a number, with a fallback", 42, "fallback", "fallback"],
      ["nothing", undefined, undefined, "undefined"],
      ["null, with a fallback", null, "fallback", "fallback"],
      ["a plain object", {}, undefined, "[object Object]"],
    ];
    for (const [what, error, fallback, want] of cases) {
      expect(errorText(error, fallback), what).toBe(want);
    }
  });
});
