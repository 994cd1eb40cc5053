// What an outside tool (npm, clawhub, OpenClaw) printed, as the page shows it:
// the text without terminal codes, and the kind of failure it tells of, so
// that a page can say in one line what went wrong and what to do, and fold
// the tool's own lines away.

// ESC "[" ... letter (colours, cursor moves), and any other ESC with its next character.
// eslint-disable-next-line no-control-regex
const ESCAPES = /\u001b\[[0-?]*[ -/]*[@-~]|\u001b[^[]?/g;

/** A program's output without its terminal codes, lines trimmed at their ends. */
export function plainLog(text: string): string {
  return text
    .replace(ESCAPES, "")
    .split(/\r?\n/)
    .map((l) => l.trimEnd())
    .join("\n")
    .trim();
}

/**
 * Why a tool failed, as far as its output tells: it took too long; it is not
 * installed; the machine has no network (a name that cannot be looked up); the
 * registry refused or did not answer; it may not write or run where it must;
 * or something else.
 */
export type ToolFailureKind = "timeout" | "missing" | "offline" | "unreachable" | "permission" | "other";

export function toolFailureKind(text: string): ToolFailureKind {
  if (text.includes("超时") || /timeout|timed out/i.test(text)) return "timeout";
  if (text.includes("未安装") || text.includes("command not found")) return "missing";
  if (/ENOTFOUND|EAI_AGAIN|getaddrinfo|DNS lookup failed|ENETUNREACH|network is unreachable/i.test(text)) return "offline";
  if (/EACCES|EPERM|permission denied/i.test(text)) return "permission";
  if (/ECONNREFUSED|ECONNRESET|ETIMEDOUT|socket hang up|registry was unreachable|\b5\d\d\b|fetch failed/i.test(text)) {
    return "unreachable";
  }
  return "other";
}

/**
 * The failures a page says in one line of its own words, with what to do;
 * any other is shown as the tool's first line.
 */
export type NamedToolFailure = "offline" | "unreachable" | "timeout" | "permission";
const NAMED_FAILURES: readonly ToolFailureKind[] = ["offline", "unreachable", "timeout", "permission"];

/** The failure the tool's output tells of, when a page has words of its own for it. */
export function namedToolFailure(text: string): NamedToolFailure | null {
  const kind = toolFailureKind(text);
  return NAMED_FAILURES.includes(kind) ? (kind as NamedToolFailure) : null;
}

/** The first line that holds anything, trimmed and cut to 160 characters. */
export function firstLine(text: string): string {
  return (text.split("\n").find((l) => l.trim()) ?? text).trim().slice(0, 160);
}
