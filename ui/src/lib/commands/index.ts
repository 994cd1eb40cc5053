// Every command the page can send, with its argument object and its answer:
// the back end's own commands, the framework operations the page calls, and the
// names the page still sends although the back end does not offer them. The
// bridge's `invoke` and `ApiClient` take their types from here, so an answer's
// shape is written once. The record names and keys are the back end's; each
// area's records and commands live in a file of their own.
import { APP_COMMANDS } from "./app";
import { CHAT_COMMANDS } from "./chat";
import { CONFIG_COMMANDS } from "./config";
import { command, type JsonValue, type NoArgs } from "./core";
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

/** The back end's 89 commands. */
export const BACKEND_COMMANDS = {
  ...APP_COMMANDS,
  ...GATEWAY_COMMANDS,
  ...CONFIG_COMMANDS,
  ...SKILL_COMMANDS,
  ...CHAT_COMMANDS,
  ...COST_COMMANDS,
  ...TASK_COMMANDS,
};

/** Names the page sends that the back end does not offer: each is rejected as not found. */
export const NOT_OFFERED_COMMANDS = {
  save_global_skills_config: command<{ config: JsonValue }, never>(),
  get_skill_config: command<{ skillId: string }, never>(),
  save_skill_config: command<{ skillId: string; config: JsonValue }, never>(),
  set_skill_env: command<{ skillId: string; key: string; value: string }, never>(),
  set_skill_api_key: command<{ skillId: string; apiKey: string }, never>(),
  check_skill_update: command<{ skillId: string }, never>(),
  check_all_skill_updates: command<NoArgs, never>(),
  publish_skill: command<{ params: JsonValue }, never>(),
  sync_skills: command<{ params: JsonValue }, never>(),
  get_published_skills: command<NoArgs, never>(),
  validate_skill: command<{ path: string }, never>(),
};

type Commands = typeof BACKEND_COMMANDS & typeof FRAMEWORK_OPERATIONS & typeof NOT_OFFERED_COMMANDS;

export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandReply<C extends CommandName> = Commands[C]["reply"];

/** The argument list after the name: optional when every key of the command's arguments is. */
export type ArgsParam<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];
