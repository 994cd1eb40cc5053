// The logs page's filtering, counting and export text.
import type { LogLevel, UiLogEntry } from "@/lib/logger";

export type LevelFilter = LogLevel | "all";

export function shownEntries(entries: UiLogEntry[], level: LevelFilter, module: string): UiLogEntry[] {
  return entries.filter((e) => (level === "all" || e.level === level) && (module === "all" || e.module === module));
}

/** The distinct modules, in order of first appearance. */
export function modulesOf(entries: UiLogEntry[]): string[] {
  return [...new Set(entries.map((e) => e.module))];
}

/** 14:05:09 in the interface's language, 24-hour clock. */
export function clockOf(date: Date, language: string): string {
  return date.toLocaleTimeString(language, { hour12: false, hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

/** The arguments line: objects as indented JSON, the rest as text; null when it cannot be made. */
export function argsLine(args: unknown[]): string | null {
  try {
    return args.map((a) => (typeof a === "object" && a !== null ? JSON.stringify(a, null, 2) : String(a))).join(" ");
  } catch {
    return null;
  }
}

/** One line per entry: "[time] [LEVEL] [module] message" and the compact JSON of its arguments. */
export function exportText(entries: UiLogEntry[], language: string): string {
  return entries
    .map((e) => {
      let line = `[${clockOf(e.timestamp, language)}] [${e.level.toUpperCase()}] [${e.module}] ${e.message}`;
      if (e.args.length > 0) {
        let json: string;
        try {
          json = JSON.stringify(e.args);
        } catch {
          json = "[无法序列化数据]";
        }
        line += ` ${json}`;
      }
      return line;
    })
    .join("\n");
}

/** "tarnwick-logs-" and the UTC date. */
export function exportFileName(now: Date): string {
  return `tarnwick-logs-${now.toISOString().slice(0, 10)}.txt`;
}
