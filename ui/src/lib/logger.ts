// The page's own log: one `ModuleLogger` per module, mirrored to the console with
// colours, and the page-wide `LogStore` of the newest 500 entries that the logs
// page reads. The level lives in local storage under LOG_LEVEL.

export type LogLevel = "debug" | "info" | "warn" | "error";

export interface UiLogEntry {
  id: number;
  timestamp: Date;
  level: LogLevel;
  module: string;
  message: string;
  args: unknown[];
}

const LEVELS: Record<LogLevel, number> = { debug: 0, info: 1, warn: 2, error: 3 };
const LEVEL_NAMES = Object.keys(LEVELS) as LogLevel[];
const MAX_ENTRIES = 500;

const MODULE_COLOURS: Record<string, string> = {
  App: "#a78bfa",
  Service: "#60a5fa",
  Config: "#34d399",
  AI: "#f472b6",
  Channel: "#fb923c",
  Setup: "#22d3ee",
  Dashboard: "#a3e635",
  Testing: "#e879f9",
  API: "#fbbf24",
};

const LEVEL_STYLES: Record<LogLevel, string> = {
  debug: "color: #888; font-weight: normal",
  info: "color: #4ade80; font-weight: normal",
  warn: "color: #facc15; font-weight: bold",
  error: "color: #f87171; font-weight: bold",
};

export function moduleColour(module: string): string {
  return MODULE_COLOURS[module] ?? "#94a3b8";
}

function isLevel(value: unknown): value is LogLevel {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(LEVELS, value);
}

/** The stored level, read afresh; anything but a level name counts as "debug". */
export function currentLevel(): LogLevel {
  let stored: string | null;
  try {
    stored = globalThis.localStorage?.getItem("LOG_LEVEL") ?? null;
  } catch {
    stored = null;
  }
  return isLevel(stored) ? stored : "debug";
}

/** 14:05:09.042 */
export function formatClock(date: Date): string {
  const clock = date.toLocaleTimeString("zh-CN", { hour12: false, hour: "2-digit", minute: "2-digit", second: "2-digit" });
  return `${clock}.${String(date.getMilliseconds()).padStart(3, "0")}`;
}

type Listener = () => void;

export class LogStore {
  private entries: UiLogEntry[] = [];
  private nextId = 1;
  private listeners = new Set<Listener>();

  add(entry: Omit<UiLogEntry, "id">): void {
    this.entries.push({ ...entry, id: this.nextId++ });
    if (this.entries.length > MAX_ENTRIES) {
      this.entries = this.entries.slice(-MAX_ENTRIES);
    }
    this.notify();
  }

  getAll(): UiLogEntry[] {
    return [...this.entries];
  }

  clear(): void {
    this.entries = [];
    this.notify();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const l of [...this.listeners]) {
      l();
    }
  }
}

export const logStore = new LogStore();

export class ModuleLogger {
  constructor(readonly module: string) {}

  shouldLog(level: LogLevel): boolean {
    return LEVELS[level] >= LEVELS[currentLevel()];
  }

  private formatMessage(level: LogLevel, message: string, args: unknown[]): void {
    if (!this.shouldLog(level)) {
      return;
    }
    const timestamp = new Date();
    const format = `%c${formatClock(timestamp)} %c[${this.module}]%c %c${message}`;
    const styles = ["color: #666", `color: ${moduleColour(this.module)}; font-weight: bold`, "", LEVEL_STYLES[level]];
    const print = level === "error" ? console.error : level === "warn" ? console.warn : console.log;
    print(format, ...styles, ...args);
    logStore.add({ timestamp, level, module: this.module, message, args });
  }

  debug(message: string, ...args: unknown[]): void {
    this.formatMessage("debug", message, args);
  }
  info(message: string, ...args: unknown[]): void {
    this.formatMessage("info", message, args);
  }
  warn(message: string, ...args: unknown[]): void {
    this.formatMessage("warn", message, args);
  }
  error(message: string, ...args: unknown[]): void {
    this.formatMessage("error", message, args);
  }

  apiCall(command: string, ...args: unknown[]): void {
    this.debug(`📡 调用 API: ${command}`, ...args);
  }
  apiResponse(command: string, result: unknown): void {
    this.debug(`✅ API 响应: ${command}`, result);
  }
  apiError(command: string, error: unknown): void {
    this.error(`❌ API 错误: ${command}`, error);
  }
  action(text: string, ...args: unknown[]): void {
    this.info(`👆 用户操作: ${text}`, ...args);
  }
  state(text: string, value: unknown): void {
    this.debug(`📊 状态变化: ${text}`, value);
  }
}

export function createLogger(module: string): ModuleLogger {
  return new ModuleLogger(module);
}

/** Stores the level as given (unchecked) and says so on the console. */
export function setLogLevel(level: string): void {
  globalThis.localStorage?.setItem("LOG_LEVEL", level);
  console.log(`%c日志级别已设置为: ${level}`, "color: #4ade80; font-weight: bold");
}

declare global {
  interface Window {
    logStore: LogStore;
    setLogLevel: (level: string) => void;
  }
}

if (typeof window !== "undefined") {
  window.logStore = logStore;
  window.setLogLevel = setLogLevel;
  console.log(
    `%c🦞 Tarnwick 日志已启用 %c使用 setLogLevel(${LEVEL_NAMES.map((l) => `"${l}"`).join("|")}) 设置日志级别`,
    "color: #a78bfa; font-weight: bold; font-size: 14px",
    "color: #888; font-size: 12px",
  );
}
