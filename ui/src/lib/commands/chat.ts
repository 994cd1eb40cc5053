// Conversations with the agent.
import { command, type NoArgs } from "./core";

export interface ChatRequest {
  message: string;
  session_id?: string | null;
  agent_id?: string | null;
  thinking?: string | null;
  local?: boolean | null;
}

/** Payload of the event "chat-token"; `session_id` names the chat the piece belongs to. */
export interface ChatTokenPayload {
  content: string;
  done: boolean;
  error: string | null;
  session_id: string | null;
}

export interface ChatSession {
  id: string;
  name: string;
  updated_at: number;
  model: string | null;
  kind: string | null;
}

export interface ChatMessage {
  id: string;
  role: string;
  content: string;
  timestamp: number;
  /** A turn that failed: its content is the error. */
  failed?: boolean;
}

export interface ChatHistory {
  session_id: string;
  messages: ChatMessage[];
}

/** The back end's conversation commands. */
export const CHAT_COMMANDS = {
  chat_with_agent: command<{ req: ChatRequest }, string>(),
  get_chat_sessions: command<NoArgs, ChatSession[]>(),
  get_chat_history: command<{ sessionId: string }, ChatHistory>(),
  delete_chat_session: command<{ sessionId: string }, null>(),
};
