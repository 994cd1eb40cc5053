// The chat page: earlier sessions in a column, the conversation on show, the
// model menu, the gateway notice and the input line. A reply grows on screen
// from the "chat-token" events of its own session, whichever session is on
// show meanwhile.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { motion } from "framer-motion";
import {
  AlertTriangle,
  Check,
  Clock,
  Copy,
  Loader2,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
  Send,
  Sparkles,
} from "lucide-react";
import { invoke, listen } from "@/lib/bridge";
import { createLogger } from "@/lib/logger";
import { useServiceStatus } from "@/stores/service-status";
import { cn } from "@/components/ui/cn";
import { MarkdownMessage, useCopy } from "./MarkdownMessage";
import { ModelMenu } from "./ModelMenu";
import {
  appendPiece,
  failSend,
  finishReply,
  historyMessages,
  listedSessions,
  modelOptions,
  stripToolChatter,
  type ChatMessage,
  type ChatSession,
  type ChatTokenPayload,
  type Conversations,
  type ModelOption,
} from "./chat-logic";

const log = createLogger("Chat");
const STATUS_POLL_MS = 3000;

const hhmm = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

function MessageBubble({ message }: { message: ChatMessage }) {
  const { t } = useTranslation();
  const [copied, copy] = useCopy();
  const text = stripToolChatter(message.content);
  if (text.trim() === "") return null;
  const mine = message.role === "user";
  const failed = message.id.startsWith("err-");
  return (
    <div
      data-testid="chat-message"
      data-role={message.role}
      data-id={message.id}
      className={cn("flex flex-col gap-1", mine ? "items-end" : "items-start")}
    >
      <div
        className={cn(
          "group relative max-w-[80%] rounded-2xl px-4 py-3 shadow-sm",
          mine
            ? "whitespace-pre-wrap bg-orange-500 text-white"
            : failed
              ? "border border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/30 dark:bg-rose-500/10 dark:text-rose-300"
              : "border border-slate-100 bg-white text-slate-800 dark:border-slate-800 dark:bg-slate-900 dark:text-slate-100",
        )}
      >
        {mine ? text : <MarkdownMessage text={text} />}
        {!mine && (
          <button
            type="button"
            title={t("chat.copy_content")}
            className="absolute -right-8 top-2 text-slate-300 opacity-0 transition group-hover:opacity-100 focus-visible:opacity-100 hover:text-orange-500"
            onClick={() => copy(text)}
          >
            {copied ? <Check size={14} /> : <Copy size={14} />}
          </button>
        )}
      </div>
      <span className="px-1 text-[10px] font-medium text-slate-500 dark:text-slate-400">
        {mine ? t("chat.sender_you") : t("chat.sender_assistant")} · {hhmm(message.timestamp)}
      </span>
    </div>
  );
}

export default function ChatPage() {
  const { t } = useTranslation();
  const [conversations, setConversations] = useState<Conversations>({});
  const [currentSession, setCurrentSession] = useState<string | null>(null);
  const [input, setInput] = useState("");
  const [loadingHistory, setLoadingHistory] = useState(false);
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(new Set());
  const [sessions, setSessions] = useState<ChatSession[]>([]);
  const [models, setModels] = useState<ModelOption[]>([]);
  const [selectedModel, setSelectedModel] = useState("");
  const [historyShown, setHistoryShown] = useState(true);
  const [cronShown, setCronShown] = useState(false);
  const serviceStatus = useServiceStatus(STATUS_POLL_MS);
  const closing = useRef(false);
  const cronShownRef = useRef(cronShown);
  cronShownRef.current = cronShown;
  const currentRef = useRef(currentSession);
  currentRef.current = currentSession;
  const endRef = useRef<HTMLDivElement>(null);

  const messages = useMemo(
    () => (currentSession ? (conversations[currentSession] ?? []) : []),
    [conversations, currentSession],
  );
  const busy = loadingHistory || (currentSession !== null && inFlight.has(currentSession));
  const offline = serviceStatus !== null && !serviceStatus.running;

  const setFlight = (session: string, on: boolean) =>
    setInFlight((prev) => {
      const next = new Set(prev);
      if (on) next.add(session);
      else next.delete(session);
      return next;
    });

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

  useEffect(() => {
    closing.current = false;
    invoke("get_ai_config")
      .then((config) => {
        const { options, selected } = modelOptions(config);
        setModels(options);
        setSelectedModel(selected);
      })
      .catch((error) => console.error("获取模型失败:", error));

    let stop: (() => void) | undefined;
    listen<ChatTokenPayload>("chat-token", ({ payload }) => {
      if (closing.current) return;
      const session = payload.session_id ?? currentRef.current;
      if (!session) return;
      if (payload.error) {
        console.error("流式输出错误:", payload.error);
        setFlight(session, false);
        return;
      }
      if (payload.done) {
        void loadSessions(cronShownRef.current);
        setConversations((c) => finishReply(c, session, Date.now()));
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
  }, [loadSessions]);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [messages, busy]);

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
      setConversations((c) => failSend(c, session, userId, `${t("chat.error_prefix")}: ${String(error)}`, at));
    } finally {
      setFlight(session, false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const currentEntry = sessions.find((s) => s.id === currentSession);
  const title = currentEntry ? currentEntry.name : currentSession ? t("chat.history_session") : t("chat.smart_chat");
  const selectedName = models.find((m) => m.id === selectedModel)?.name;
  const streaming = messages.some((m) => m.id.startsWith("streaming-"));

  return (
    <div className="flex h-[calc(100vh-8rem)] overflow-hidden rounded-3xl border border-slate-100 bg-slate-50/50 dark:border-slate-800 dark:bg-slate-900/40">
      <motion.aside
        initial={false}
        animate={{ width: historyShown ? 280 : 0 }}
        className="shrink-0 overflow-hidden border-r border-slate-100 bg-white dark:border-slate-800 dark:bg-slate-900"
      >
        <div className="flex h-full w-[280px] flex-col">
          <div className="p-4">
            <button
              type="button"
              data-testid="new-chat"
              onClick={newChat}
              className="flex w-full items-center justify-center gap-2 rounded-2xl bg-orange-500 py-3 text-sm font-bold text-white hover:bg-orange-600"
            >
              <Plus size={16} /> {t("chat.new_chat")}
            </button>
          </div>
          <div className="flex-1 space-y-1 overflow-y-auto px-3 pb-4" data-testid="chat-session-list">
            {sessions.length === 0 ? (
              <div className="py-10 text-center">
                <p className="text-sm font-bold text-slate-500">{t("chat.no_history_title")}</p>
                <p className="mt-1 text-xs text-slate-500 dark:text-slate-400">{t("chat.no_history_subtitle")}</p>
              </div>
            ) : (
              sessions.map((s) => (
                <button
                  type="button"
                  key={s.id}
                  data-testid="chat-session-item"
                  data-session-id={s.id}
                  onClick={() => void openSession(s)}
                  className={cn(
                    "w-full rounded-xl px-3 py-2 text-left transition",
                    s.id === currentSession
                      ? "bg-orange-50 text-orange-700 dark:bg-orange-500/10 dark:text-orange-300"
                      : "hover:bg-slate-50 dark:hover:bg-slate-800",
                  )}
                >
                  <div className="flex items-center gap-2">
                    <span className="truncate text-sm font-semibold">{s.name}</span>
                    {s.kind && (
                      <span className="rounded bg-slate-100 px-1.5 text-[10px] text-slate-500 dark:bg-slate-800">{s.kind}</span>
                    )}
                  </div>
                  <div className="mt-0.5 flex justify-between text-[10px] text-slate-500 dark:text-slate-400">
                    <span>{new Date(s.updated_at).toLocaleDateString()}</span>
                    <span>{s.model ? s.model.split("/").pop() : t("chat.default_model")}</span>
                  </div>
                </button>
              ))
            )}
          </div>
        </div>
      </motion.aside>

      <section className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center justify-between gap-3 border-b border-slate-100 bg-white/80 px-5 py-3 dark:border-slate-800 dark:bg-slate-900/80">
          <div className="flex min-w-0 items-center gap-3">
            <button
              type="button"
              title={historyShown ? t("chat.hide_history") : t("chat.show_history")}
              onClick={() => setHistoryShown((v) => !v)}
              className="text-slate-500 dark:text-slate-400 hover:text-orange-500"
            >
              {historyShown ? <PanelLeftClose size={18} /> : <PanelLeftOpen size={18} />}
            </button>
            <div className="min-w-0">
              <h2 className="truncate text-base font-bold text-slate-900 dark:text-white" data-testid="chat-title">
                {title}
              </h2>
              <p className="truncate text-xs text-slate-500 dark:text-slate-400">{selectedName ?? t("chat.not_connected")}</p>
            </div>
          </div>
          <div className="flex shrink-0 items-center gap-2">
            <button
              type="button"
              title={cronShown ? t("chat.hide_scheduled") : t("chat.show_scheduled")}
              onClick={() => setCronShown((v) => !v)}
              className={cn("rounded-lg p-2", cronShown ? "text-orange-500" : "text-slate-500 dark:text-slate-400 hover:text-orange-500")}
            >
              <Clock size={16} />
            </button>
            <ModelMenu models={models} selected={selectedModel} selectedName={selectedName} onSelect={setSelectedModel} />
            <button type="button" title={t("chat.new_chat")} onClick={newChat} className="rounded-lg p-2 text-slate-500 dark:text-slate-400 hover:text-orange-500">
              <Plus size={16} />
            </button>
          </div>
        </header>

        {offline && (
          <div data-testid="chat-offline" className="flex items-start gap-3 border-b border-rose-100 bg-rose-50 px-5 py-3 text-rose-700 dark:border-rose-500/20 dark:bg-rose-500/10 dark:text-rose-300">
            <AlertTriangle size={18} className="mt-0.5 shrink-0" />
            <div>
              <p className="text-sm font-bold">{t("chat.core_offline")}</p>
              <p className="text-xs">{t("chat.core_offline_desc")}</p>
            </div>
          </div>
        )}

        <div className="flex-1 space-y-5 overflow-y-auto px-6 py-6 pr-10" data-testid="chat-messages">
          {messages.length === 0 && !busy ? (
            <div className="flex h-full flex-col items-center justify-center text-center">
              <div className="mb-4 flex h-16 w-16 items-center justify-center rounded-3xl bg-orange-100 text-orange-500">
                <Sparkles size={28} />
              </div>
              <h3 className="text-lg font-bold text-slate-900 dark:text-white">{t("chat.welcome_title")}</h3>
              <p className="mt-2 max-w-md text-sm text-slate-500 dark:text-slate-400">{t("chat.welcome_subtitle")}</p>
            </div>
          ) : (
            messages.map((m) => <MessageBubble key={m.id} message={m} />)
          )}
          {busy && !streaming && (
            <div data-testid="chat-waiting" className="flex items-center gap-2 text-slate-500 dark:text-slate-400">
              <Loader2 size={16} className="animate-spin" />
              <span className="flex gap-1">
                {[0, 1, 2].map((i) => (
                  <span key={i} className="h-1.5 w-1.5 animate-bounce rounded-full bg-slate-300" style={{ animationDelay: `${i * 150}ms` }} />
                ))}
              </span>
            </div>
          )}
          <div ref={endRef} />
        </div>

        <footer className="border-t border-slate-100 bg-white p-4 dark:border-slate-800 dark:bg-slate-900">
          <div className="flex items-end gap-3">
            <textarea
              data-testid="chat-input"
              aria-label={t("chat.input_label")}
              rows={2}
              value={input}
              disabled={busy || offline}
              onChange={(e) => setInput(e.target.value)}
              onKeyDown={onKeyDown}
              placeholder={offline ? t("chat.placeholder_offline") : busy ? t("chat.placeholder_loading") : t("chat.placeholder_normal")}
              className="min-h-[48px] flex-1 resize-none rounded-2xl border border-slate-200 bg-slate-50 px-4 py-3 text-sm outline-none focus:border-orange-400 disabled:opacity-60 dark:border-slate-700 dark:bg-slate-800"
            />
            <button
              type="button"
              data-testid="chat-send"
              disabled={input.trim() === "" || busy || offline}
              onClick={() => void send()}
              className="flex h-12 w-12 items-center justify-center rounded-2xl bg-orange-500 text-white shadow-lg shadow-orange-500/20 hover:bg-orange-600 disabled:opacity-50"
            >
              {busy ? <Loader2 size={18} className="animate-spin" /> : <Send size={18} />}
            </button>
          </div>
        </footer>
      </section>
    </div>
  );
}
