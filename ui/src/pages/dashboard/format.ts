// How the dashboard writes the gateway's figures and colours its log lines.
import type { TFunction } from "i18next";
import { GATEWAY_PORT } from "@/lib/commands";

export const PLACEHOLDER_FIGURE = "--";
export const PLACEHOLDER_PID = "---";

/** "--" for no uptime; else hours and minutes, seconds never shown. */
export function formatUptime(seconds: number | null | undefined, t: TFunction): string {
  if (!seconds) {
    return PLACEHOLDER_FIGURE;
  }
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  return hours > 0 ? t("dashboard.uptime_hours", { hours, minutes }) : t("dashboard.uptime_minutes", { minutes });
}

export function formatPort(port: number | null | undefined): number {
  return port ? port : GATEWAY_PORT;
}

export function formatPid(pid: number | null | undefined): string {
  return pid ? String(pid) : PLACEHOLDER_PID;
}

export function formatCpu(cpu: number | null | undefined): string {
  return cpu === null || cpu === undefined ? PLACEHOLDER_FIGURE : String(cpu);
}

export function formatMemory(memoryMb: number | null | undefined): string {
  return memoryMb ? String(Math.round(memoryMb)) : PLACEHOLDER_FIGURE;
}

export type LineTone = "error" | "warn" | "info" | "plain";

const TONE_WORDS: [LineTone, string[]][] = [
  ["error", ["error", "Error", "ERROR"]],
  ["warn", ["warn", "Warn", "WARN"]],
  ["info", ["info", "Info", "INFO"]],
];

/** The first tone, in the order error, warn, info, whose spellings the line holds. */
export function lineTone(line: string): LineTone {
  for (const [tone, words] of TONE_WORDS) {
    if (words.some((w) => line.includes(w))) {
      return tone;
    }
  }
  return "plain";
}

// Terminal colour and cursor codes (ESC [ ... letter), which the gateway
// writes into its log files.
const ANSI_SEQUENCE = new RegExp(String.fromCharCode(27) + "\\[[0-9;?]*[ -/]*[@-~]", "g");

/** The line as a person reads it: without terminal colour codes. */
export function readableLine(line: string): string {
  return line.replace(ANSI_SEQUENCE, "");
}

/** A line's position from 1, at least two digits. */
export function lineNumber(index: number): string {
  return String(index + 1).padStart(2, "0");
}
