// The framework's and plugins' operations that the page calls.
import { command, type JsonValue, type NoArgs } from "./core";

/** Which listeners an event reaches: all, or those of one window. */
export type EventTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string };

/** A callback the back end sends ordered messages to, as it travels in a call's arguments (the bridge's `Channel`). */
export interface ChannelArg<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  toJSON(): { __channel__: number };
}

/** The framework updater's description of an available update. */
export interface UpdaterUpdate {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: JsonValue;
}

/** Messages of the update download's channel, in order. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  filters?: DialogFilter[];
  defaultPath?: string;
  multiple?: boolean;
}

/** The framework's and plugins' operations that the page calls. */
export const FRAMEWORK_OPERATIONS = {
  "plugin:app|version": command<NoArgs, string>(),
  "plugin:event|listen": command<{ event: string; target: EventTarget; handler: number }, number>(),
  "plugin:event|unlisten": command<{ event: string; eventId: number }, null>(),
  "plugin:event|emit": command<{ event: string; payload?: unknown }, null>(),
  "plugin:event|emit_to": command<{ target: EventTarget; event: string; payload?: unknown }, null>(),
  "plugin:updater|check": command<NoArgs, UpdaterUpdate | null>(),
  "plugin:updater|download_and_install": command<{ rid: number; onEvent: ChannelArg<DownloadEvent> }, null>(),
  "plugin:process|restart": command<NoArgs, null>(),
  "plugin:shell|open": command<{ path: string }, null>(),
  "plugin:dialog|open": command<{ options: DialogOptions }, string | string[] | null>(),
  "plugin:dialog|save": command<{ options: DialogOptions }, string | null>(),
  "plugin:resources|close": command<{ rid: number }, null>(),
};
