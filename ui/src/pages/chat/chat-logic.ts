// The chat page's rules that need no screen: tool chatter removal, which
// sessions are listed, the model options, and the conversations by session.

import type { AIConfigSummary, ChatSession } from "@/lib/commands";

export type { AIConfigSummary, ChatSession, ChatTokenPayload } from "@/lib/commands";

/** A message on show. */
export interface ChatMessage {
  role: "user" | "assistant";
  content: string;
  id: string;
  timestamp: number;
  /** The reply failed: drawn as an error. */
  failed?: boolean;
}

export interface ModelOption {
  id: string;
  name: string;
}

const CHATTER_WINDOW = 5000;
const CHATTER_ROUNDS = 5;

function isChatter(object: string): boolean {
  const has = (s: string) => object.includes(s);
  return (
    (has('"label"') && has('"id"')) ||
    (has('"tool"') && (has('"status"') || has('"parameters"') || has('"method"'))) ||
    (has('"ok":') && has('"result":')) ||
    (has('"runId"') && has('"status"')) ||
    (has('"tabs"') && has('"targetId"')) ||
    (has('"count"') && has('"sessions"'))
  );
}

/** The end of the JSON object that starts at `start` (a "{"), within the window; -1 when none. */
function objectEnd(text: string, start: number): number {
  let depth = 0;
  let inString = false;
  const last = Math.min(text.length, start + CHATTER_WINDOW);
  for (let i = start; i < last; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
      continue;
    }
    if (c === '"') inString = true;
    else if (c === "{") depth++;
    else if (c === "}") {
      depth--;
      if (depth === 0) return i;
    }
  }
  return -1;
}

/** Removes the machine output (tool calls and results) that the agent prints before its answer. */
export function stripToolChatter(input: string): string {
  let text = input;
  for (let round = 0; round < CHATTER_ROUNDS; round++) {
    const start = text.search(/\S/);
    if (start < 0) return "";
    if (text[start] !== "{") break;
    const end = objectEnd(text, start);
    if (end < 0 || !isChatter(text.slice(start, end + 1))) break;
    text = text.slice(end + 1).trim();
    if (text.startsWith(",")) text = text.slice(1).trim();
  }
  return text.trim();
}

export function isCronSession(s: ChatSession): boolean {
  return s.kind === "cron" || s.name.toLowerCase().includes("cron") || s.id.startsWith("cron:");
}

const newestFirst = (a: ChatSession, b: ChatSession) => b.updated_at - a.updated_at;

/** The sessions the column lists, newest first. */
export function listedSessions(all: ChatSession[], cronShown: boolean): ChatSession[] {
  const kept = all.filter(
    (s) =>
      (cronShown && isCronSession(s)) ||
      s.id === MAIN_SESSION_NAME ||
      s.name === MAIN_SESSION_NAME ||
      s.id.startsWith("chat_") ||
      (!isCronSession(s) && !s.id.startsWith("session_") && s.name !== s.id),
  );
  let list = kept;
  if (cronShown) {
    const cron = kept.filter(isCronSession).sort(newestFirst).slice(0, 3);
    list = [...kept.filter((s) => !isCronSession(s)), ...cron];
  }
  return [...list].sort(newestFirst);
}

export function modelOptions(config: AIConfigSummary): { options: ModelOption[]; selected: string } {
  const options: ModelOption[] = [];
  for (const provider of config.configured_providers) {
    for (const model of provider.models) {
      options.push({ id: model.full_id, name: `${provider.name} - ${model.name}` });
    }
  }
  return { options, selected: config.primary_model ?? options[0]?.id ?? "" };
}

/** The name a session gets when the chat registers it; shown in the page's language. */
export const STORED_NEW_SESSION_NAME = "新对话";
// The history gives a failed turn's error behind this label; the page puts its own in front when it shows it.
const STORED_FAILURE_LABEL = "错误: ";

/**
 * The name OpenClaw's main session of the agent is listed by (the last part of
 * its key, "agent:main:main"): the agent's own conversation, where its
 * heartbeats, the channels' direct messages and the dashboard's chat go.
 */
export const MAIN_SESSION_NAME = "main";

/** The page's words for the names the back end lists without a label of their own. */
export interface SessionNames {
  newSession: string;
  mainSession: string;
}

/** A session's name as shown: a new session's and the main session's in the page's language, any other as it is. */
export function sessionName(name: string, names: SessionNames): string {
  if (name === STORED_NEW_SESSION_NAME) return names.newSession;
  return name === MAIN_SESSION_NAME ? names.mainSession : name;
}

/** The kept messages of a loaded history; a failed turn keeps its error alone, without the stored label. */
export function historyMessages(messages: { id: string; role: string; content?: string; timestamp: number; failed?: boolean }[]): ChatMessage[] {
  const out: ChatMessage[] = [];
  for (const m of messages) {
    if (m.role !== "user" && m.role !== "assistant") continue;
    let content = stripToolChatter(m.content ?? "");
    if (content.trim() === "") continue;
    if (m.failed && content.startsWith(STORED_FAILURE_LABEL)) content = content.slice(STORED_FAILURE_LABEL.length);
    out.push(m.failed ? { role: m.role, content, id: m.id, timestamp: m.timestamp, failed: true } : { role: m.role, content, id: m.id, timestamp: m.timestamp });
  }
  return out;
}

/** What a message shows: a failed reply's error behind the label of the page's language. */
export function shownText(message: ChatMessage, errorLabel: string): string {
  const text = stripToolChatter(message.content);
  return message.failed && text.trim() !== "" ? `${errorLabel}: ${text}` : text;
}

export type Conversations = Record<string, ChatMessage[]>;

const isStreaming = (m: ChatMessage | undefined) => m?.role === "assistant" && m.id.startsWith("streaming-");

/** A streamed piece appended, as it came, to the reply of its own session. */
export function appendPiece(conversations: Conversations, session: string, piece: string, now: number): Conversations {
  if (piece === "") return conversations;
  const messages = conversations[session] ?? [];
  const last = messages[messages.length - 1];
  const next = isStreaming(last)
    ? [...messages.slice(0, -1), { ...last, content: last.content + piece }]
    : [...messages, { role: "assistant" as const, content: piece, id: `streaming-${now}`, timestamp: now }];
  return { ...conversations, [session]: next };
}

/** The reply of a session finished: its id loses the streaming mark. */
export function finishReply(conversations: Conversations, session: string, now: number): Conversations {
  const messages = conversations[session];
  const last = messages?.[messages.length - 1];
  if (!messages || !isStreaming(last)) return conversations;
  return { ...conversations, [session]: [...messages.slice(0, -1), { ...last, id: `msg-${now}` }] };
}

/** What went wrong beside a reply that stands, after it, drawn as an error; the reply stays. */
export function addNotice(conversations: Conversations, session: string, text: string, now: number): Conversations {
  const messages = conversations[session] ?? [];
  return { ...conversations, [session]: [...messages, { role: "assistant", content: text, id: `note-${now}`, timestamp: now, failed: true }] };
}

/**
 * A send that failed: what its reply streamed (the provider's error printed as
 * if it were the answer) goes, and the error, marked as failed, takes its place.
 */
export function failSend(
  conversations: Conversations,
  session: string,
  userMessageId: string,
  text: string,
  now: number,
): Conversations {
  const messages = conversations[session] ?? [];
  const at = messages.findIndex((m) => m.id === userMessageId);
  const kept =
    at < 0
      ? messages
      : [
          ...messages.slice(0, at + 1),
          ...messages
            .slice(at + 1)
            .filter((m) => !(m.role === "assistant" && (m.id.startsWith("streaming-") || m.id.startsWith("msg-")))),
        ];
  return { ...conversations, [session]: [...kept, { role: "assistant", content: text, id: `err-${now}`, timestamp: now, failed: true }] };
}
