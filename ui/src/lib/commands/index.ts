// Every command the page can send, with its argument object and its answer:
// the back end's own commands and the framework operations the page calls. The
// bridge's `invoke` and `ApiClient` take their types from here, so an answer's
// shape is written once. The record names and keys are the back end's; each
// area's records and commands live in a file of their own.
import { APP_COMMANDS } from "./app";
import { CHAT_COMMANDS } from "./chat";
import { CONFIG_COMMANDS } from "./config";
import { COST_COMMANDS } from "./cost";
import { FRAMEWORK_OPERATIONS } from "./framework";
import { GATEWAY_COMMANDS } from "./gateway";
import { SKILL_COMMANDS } from "./skills";
import { TASK_COMMANDS } from "./tasks";

export * from "./app";
export * from "./chat";
export * from "./config";
export type { CommandType, JsonValue, NoArgs } from "./core";
export * from "./cost";
export * from "./framework";
export * from "./gateway";
export * from "./skills";
export * from "./tasks";

/** The back end's commands, one for each name of its list (src/dispatch/command_names.cpp). */
export const BACKEND_COMMANDS = {
  ...APP_COMMANDS,
  ...GATEWAY_COMMANDS,
  ...CONFIG_COMMANDS,
  ...SKILL_COMMANDS,
  ...CHAT_COMMANDS,
  ...COST_COMMANDS,
  ...TASK_COMMANDS,
};

type Commands = typeof BACKEND_COMMANDS & typeof FRAMEWORK_OPERATIONS;

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandReply<C extends CommandName> = Commands[C]["reply"];

/** The argument list after the name: optional when every key of the command's arguments is. */
export type ArgsParam<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];
