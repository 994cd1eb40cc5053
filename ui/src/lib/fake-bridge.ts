// A dumb stand-in for the bridge module in unit tests: it records every call
// and answers from a script. Tests install it with
//   vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { ApiClient, type LoggedCall } from "./api-client";

type Answer =
  | { ok: true; value: unknown }
  | { ok: false; error: unknown }
  | { pending: Promise<unknown> }
  | { reply: (args: Record<string, unknown>) => unknown };

type EventHandler = (event: { event: string; id: number; payload: unknown }) => void;

class FakeBridge {
  desktop = true;
  calls: { name: string; args: Record<string, unknown> | undefined }[] = [];
  /** The names called through the logged road (`invokeLogged`, `api`), in order. */
  logged: string[] = [];
  private script = new Map<string, Answer>();
  private handlers = new Map<string, Set<EventHandler>>();
  private refusedEvents = new Map<string, unknown>();

  reset(): void {
    this.desktop = true;
    this.calls = [];
    this.logged = [];
    this.script.clear();
    this.handlers.clear();
    this.refusedEvents.clear();
  }

  /** Listening to the event is refused with the error. */
  refuseListen(event: string, error: unknown): this {
    this.refusedEvents.set(event, error);
    return this;
  }

  /** How many listeners the event has. */
  listeners(event: string): number {
    return this.handlers.get(event)?.size ?? 0;
  }

  /** The back end sends the event to every listener. */
  emit(event: string, payload?: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler({ event, id: 0, payload });
  }

  listen = async (event: string, handler: EventHandler): Promise<() => Promise<void>> => {
    if (this.refusedEvents.has(event)) throw this.refusedEvents.get(event);
    const set = this.handlers.get(event) ?? new Set<EventHandler>();
    this.handlers.set(event, set);
    // A handler of its own, so that one listener stops without the other.
    const own: EventHandler = (e) => handler(e);
    set.add(own);
    return async () => {
      set.delete(own);
    };
  };

  answer(name: string, value: unknown): this {
    this.script.set(name, { ok: true, value });
    return this;
  }

  fail(name: string, error: unknown): this {
    this.script.set(name, { ok: false, error });
    return this;
  }

  /** Answers from the call's arguments; what the function throws is the rejection. */
  answerWith(name: string, reply: (args: Record<string, unknown>) => unknown): this {
    this.script.set(name, { reply });
    return this;
  }

  /** The call stays outstanding until the given promise settles. */
  hold(name: string, pending: Promise<unknown>): this {
    this.script.set(name, { pending });
    return this;
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  count(name: string): number {
    return this.calls.filter((c) => c.name === name).length;
  }

  invokeLogged = async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.logged.push(name);
    return this.invoke(name, args);
  };

  invoke = async (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    this.calls.push({ name, args });
    const answer = this.script.get(name);
    if (answer === undefined) {
      throw `Command ${name} not found`;
    }
    if ("pending" in answer) {
      return answer.pending;
    }
    if ("reply" in answer) {
      return answer.reply(args ?? {});
    }
    if (answer.ok) {
      return answer.value;
    }
    throw answer.error;
  };
}

export const fakeBridge = new FakeBridge();

export const bridgeModule = {
  isDesktopShell: () => fakeBridge.desktop,
  invoke: fakeBridge.invoke,
  unlisted: (name: string) => name,
  listen: fakeBridge.listen,
  // The logged road records its names beside the calls.
  invokeLogged: fakeBridge.invokeLogged,
  api: new ApiClient(fakeBridge.invokeLogged as unknown as LoggedCall),
};
