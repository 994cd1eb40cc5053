// The one road from the page to the back end: command calls with named JSON
// arguments, ordered channels, events, and the logged calls of `ApiClient`.
import { createLogger } from "./logger";
import { internals, type BridgeInternals } from "./internals";
import { ApiClient, type LoggedCall } from "./api-client";
import type { ArgsParam, ChannelArg, CommandName, CommandReply, EventTarget } from "./commands";

export type { EventTarget } from "./commands";
export { ApiClient, UNOFFERED_COMMANDS, type LoggedCall, type UnofferedCommand } from "./api-client";

/** True inside the desktop shell; false in an ordinary browser. */
export function isDesktopShell(): boolean {
  return internals() !== undefined;
}

function bridge(): BridgeInternals {
  const b = internals();
  if (b === undefined) {
    throw new Error("桌面外壳未就绪：页面没有运行在 Tarnwick 桌面应用中");
  }
  return b;
}

/**
 * A command name that the command map does not hold, said so where it is
 * written: a candidate name that a lookup tries, or a command the back end
 * does not offer. The back end refuses a name it does not know with its
 * not-found reply ("Command {name} not found").
 */
export type UnlistedCommand = string & { readonly __unlisted: true };
export function unlisted(name: string): UnlistedCommand {
  return name as UnlistedCommand;
}

/**
 * Calls a back-end command (`get_service_status`) or a framework operation
 * (`plugin:app|version`), the page's one road to the back end. Rejects with
 * the error the back end gives, a text for back-end commands. A name of the
 * command map gets its typed arguments and answer; an `unlisted` one an
 * untyped answer.
 */
export function invoke<C extends CommandName>(cmd: C, ...args: ArgsParam<C>): Promise<CommandReply<C>>;
export function invoke(cmd: UnlistedCommand, args?: Record<string, unknown>): Promise<unknown>;
export async function invoke(cmd: string, args?: unknown): Promise<unknown> {
  return bridge().invoke(cmd, args ?? {});
}

/**
 * A callback that the back end sends ordered messages to (the update progress).
 * The shell hands them over strictly in index order and drops the channel after
 * its end marker.
 */
export class Channel<T = unknown> implements ChannelArg<T> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.onmessage = onmessage ?? (() => {});
    this.id = bridge().channel((message) => this.onmessage(message as T));
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

// ---- events ----------------------------------------------------------------

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}
export type EventCallback<T> = (event: BridgeEvent<T>) => void;
/** Stops a listener; settles once the back end has dropped it. */
export type UnlistenFn = () => Promise<void>;
export interface ListenOptions {
  target?: string | EventTarget;
}

function toTarget(target: string | EventTarget | undefined): EventTarget {
  if (target === undefined) {
    return { kind: "Any" };
  }
  return typeof target === "string" ? { kind: "AnyLabel", label: target } : target;
}

/** Stops a listener: drops its callback and tells the back end. */
export async function unlisten(event: string, eventId: number, handlerId?: number): Promise<void> {
  if (handlerId !== undefined) {
    internals()?.unregisterCallback(handlerId);
  }
  await invoke("plugin:event|unlisten", { event, eventId });
}

/** Listens to a back-end event ("chat-token"); resolves with its unlisten function. */
export async function listen<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn> {
  const handlerId = bridge().transformCallback((e) => handler(e as BridgeEvent<T>));
  const eventId = await invoke("plugin:event|listen", {
    event,
    target: toTarget(options?.target),
    handler: handlerId,
  });
  return () => unlisten(event, eventId, handlerId);
}

/** As `listen`, and stops after the first event. */
export async function once<T>(event: string, handler: EventCallback<T>, options?: ListenOptions): Promise<UnlistenFn> {
  // An event may arrive before `listen` has answered: the handler then finds no stop function yet.
  let stop: UnlistenFn | undefined = undefined;
  let fired = false;
  stop = await listen<T>(
    event,
    (e) => {
      if (fired) return;
      fired = true;
      void stop?.();
      handler(e);
    },
    options,
  );
  return stop;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload });
}

export async function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: toTarget(target), event, payload });
}

// ---- logged calls ------------------------------------------------------------

const apiLog = createLogger("API");

// Their arguments or results carry keys and secrets: only the name is logged.
const SECRET_COMMANDS = new Set<string>([
  "get_config",
  "save_config",
  "get_env_value",
  "save_env_value",
  "get_ai_config",
  "save_provider",
  "set_skill_api_key",
  "set_skill_env",
]);

/** `invoke` with the call, the answer and any error in the "API" log. */
export const invokeLogged: LoggedCall = async (cmd: string, args?: Record<string, unknown>): Promise<never> => {
  if (!isDesktopShell()) {
    throw new Error("当前不在桌面应用环境中，请通过 Tarnwick 桌面应用启动");
  }
  const secret = SECRET_COMMANDS.has(cmd);
  if (secret) {
    apiLog.apiCall(cmd);
  } else {
    apiLog.apiCall(cmd, args ?? {});
  }
  try {
    const result = await bridge().invoke(cmd, args ?? {});
    if (secret) {
      apiLog.debug(`✅ API 响应: ${cmd}`);
    } else {
      apiLog.apiResponse(cmd, result);
    }
    return result as never;
  } catch (error) {
    if (secret) {
      apiLog.error(`❌ API 错误: ${cmd}`);
    } else {
      apiLog.apiError(cmd, error);
    }
    throw error;
  }
};

/** The page's `ApiClient`: every operation logged through `invokeLogged`. */
export const api = new ApiClient(invokeLogged);
