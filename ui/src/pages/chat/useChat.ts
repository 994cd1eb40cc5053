// The chat page's data: the listed sessions, the models to answer with and
// the conversations with their replies growing from "chat-token" events.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { invoke, listen } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import {
  addNotice,
  appendPiece,
  failSend,
  finishReply,
  historyMessages,
  listedSessions,
  modelOptions,
  type ChatSession,
  type ChatTokenPayload,
  type Conversations,
  type ModelOption,
} from "./chat-logic";

const log = createLogger("Chat");

/** The earlier sessions, with or without the scheduled tasks' ones. */
export function useChatSessions() {
  const [sessions, setSessions] = useState<ChatSession[]>([]);
  const [cronShown, setCronShown] = useState(false);
  const closing = useRef(false);
  const cronShownRef = useRef(cronShown);
  cronShownRef.current = cronShown;

  useEffect(() => {
    closing.current = false;
    return () => {
      closing.current = true;
    };
  }, []);

  const loadSessions = useCallback(async (withCron: boolean) => {
    try {
      const all = await invoke("get_chat_sessions");
      if (!closing.current) setSessions(listedSessions(all, withCron));
    } catch (error) {
      console.error("获取会话列表失败:", error);
    }
  }, []);

  useEffect(() => {
    void loadSessions(cronShown);
  }, [cronShown, loadSessions]);

  const reloadSessions = useCallback(() => void loadSessions(cronShownRef.current), [loadSessions]);
  return { sessions, cronShown, setCronShown, reloadSessions };
}

/** The configured models and the one the next message goes to. */
export function useChatModels() {
  const [models, setModels] = useState<ModelOption[]>([]);
  const [selectedModel, setSelectedModel] = useState("");
  useEffect(() => {
    invoke("get_ai_config")
      .then((config) => {
        const { options, selected } = modelOptions(config);
        setModels(options);
        setSelectedModel(selected);
      })
      .catch((error) => console.error("获取模型失败:", error));
  }, []);
  return { models, selectedModel, setSelectedModel };
}

interface ConversationDeps {
  models: ModelOption[];
  selectedModel: string;
  setSelectedModel: (id: string) => void;
  reloadSessions: () => void;
  offline: boolean;
}

/** The session on show, every session's messages, the draft and the replies still coming. */
export function useConversation({ models, selectedModel, setSelectedModel, reloadSessions, offline }: ConversationDeps) {
  const [conversations, setConversations] = useState<Conversations>({});
  const [currentSession, setCurrentSession] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [loadingHistory, setLoadingHistory] = useState(false);
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  const closing = useRef(false);
  const currentRef = useRef(currentSession);
  currentRef.current = currentSession;

  const messages = useMemo(
    () => (currentSession ? (conversations[currentSession] ?? []) : []),
    [conversations, currentSession],
  );
  const busy = loadingHistory || (currentSession !== null && inFlight.has(currentSession));

  const setFlight = (session: string, on: boolean) =>
    setInFlight((prev) => {
      const next = new Set(prev);
      if (on) next.add(session);
      else next.delete(session);
      return next;
    });

  useEffect(() => {
    closing.current = false;
    let stop: (() => void) | undefined;
    listen<ChatTokenPayload>("chat-token", ({ payload }) => {
      if (closing.current) return;
      const session = payload.session_id ?? currentRef.current;
      if (!session) return;
      if (payload.done) {
        reloadSessions();
        const error = payload.error;
        // What went wrong beside the reply (the chat could not be listed) follows it; the reply stays.
        setConversations((c) => {
          const finished = finishReply(c, session, Date.now());
          return error ? addNotice(finished, session, error, Date.now()) : finished;
        });
        return;
      }
      if (payload.error) {
        console.error("流式输出错误:", payload.error);
        setFlight(session, false);
        return;
      }
      setConversations((c) => appendPiece(c, session, payload.content, Date.now()));
    })
      .then((unlisten) => {
        if (closing.current) unlisten();
        else stop = unlisten;
      })
      .catch((error) => console.error("Failed to setup chat-token listener:", error));

    return () => {
      closing.current = true;
      stop?.();
    };
  }, [reloadSessions]);

  const openSession = async (session: ChatSession) => {
    setCurrentSession(session.id);
    // A chat still answering is shown as it stands; the transcript has no reply yet.
    if (inFlight.has(session.id)) return;
    setLoadingHistory(true);
    setConversations((c) => ({ ...c, [session.id]: [] }));
    try {
      const history = await invoke("get_chat_history", { sessionId: session.id });
      setConversations((c) => ({ ...c, [session.id]: historyMessages(history.messages) }));
      if (models.some((m) => m.id === session.model)) setSelectedModel(session.model as string);
    } catch (error) {
      console.error("加载历史记录失败:", error);
    } finally {
      setLoadingHistory(false);
    }
  };

  const newChat = () => setCurrentSession(null);

  const send = async () => {
    const message = input.trim();
    if (message === "" || busy || offline) return;
    const now = Date.now();
    const session = currentSession ?? `chat_${now}`;
    const userId = String(now);
    setCurrentSession(session);
    setConversations((c) => ({
      ...c,
      [session]: [...(c[session] ?? []), { role: "user", content: message, id: userId, timestamp: now }],
    }));
    setInput("");
    setFlight(session, true);
    log.info(`发送消息到会话 ${session}`);
    try {
      await invoke("chat_with_agent", { req: { message, session_id: session, agent_id: selectedModel, local: true } });
    } catch (error) {
      const at = Date.now();
      setConversations((c) => failSend(c, session, userId, String(error), at));
    } finally {
      setFlight(session, false);
    }
  };

  return { currentSession, messages, busy, input, setInput, openSession, newChat, send };
}
