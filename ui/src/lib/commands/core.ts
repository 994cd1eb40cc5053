// The pieces every area's command map is made of.

/** A command's argument object and answer. Only the type checker reads them: the objects are empty. */
export interface CommandType<Args, Reply> {
  readonly args: Args;
  readonly reply: Reply;
}

export function command<Args = NoArgs, Reply = null>(): CommandType<Args, Reply> {
  return {} as CommandType<Args, Reply>;
}

/** The argument object of a command that takes none. */
export type NoArgs = Record<string, never>;

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
