// A dumb stand-in for the bridge module in unit tests: it records every call
// and answers from a script. Tests install it with
//   vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

import { ApiClient, type LoggedCall } from "./api-client";

type Answer =
  | { ok: true; value: unknown }
  | { ok: false; error: unknown }
  | { pending: Promise<unknown> }
  | { reply: (args: Record<string, unknown>) => unknown };

class FakeBridge {
  desktop = true;
  calls: { name: string; args: Record<string, unknown> | undefined }[] = [];
  /** The names called through the logged road (`invokeLogged`, `api`), in order. */
  logged: string[] = [];
  private script = new Map<string, Answer>();

  reset(): void {
    this.desktop = true;
    this.calls = [];
    this.logged = [];
    this.script.clear();
  }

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
  invokeByName: fakeBridge.invoke,
  // The logged road records its names beside the calls.
  invokeLogged: fakeBridge.invokeLogged,
  api: new ApiClient(fakeBridge.invokeLogged as unknown as LoggedCall),
};
