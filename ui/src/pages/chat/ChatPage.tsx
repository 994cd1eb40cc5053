// The chat page: earlier sessions in a column, the conversation on show, the
// model menu, the gateway notice and the input line. A reply grows on screen
// from the "chat-token" events of its own session, whichever session is on
// show meanwhile.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Clock, Loader2, PanelLeftClose, PanelLeftOpen, Plus, Send, Sparkles } from "lucide-react";
import { useEnvironmentStore } from "@/stores/environment";
import { useServiceStatus } from "@/stores/service-status";
import { cn } from "@/components/ui/cn";
import { sessionName } from "./chat-logic";
import { MessageBubble } from "./MessageBubble";
import { ModelMenu } from "./ModelMenu";
import { SessionList } from "./SessionList";
import { useChatModels, useChatSessions, useConversation } from "./useChat";

const STATUS_POLL_MS = 3000;
// Below this width the session column would leave the conversation too narrow
// for its replies: it folds away, and the header's button lays it over the
// conversation until a session is picked.
const NARROW_WINDOW = "(max-width: 1099px)";

function useNarrowWindow(): boolean {
  const query = () => (typeof window.matchMedia === "function" ? window.matchMedia(NARROW_WINDOW) : null);
  const [narrow, setNarrow] = useState(() => query()?.matches ?? false);
  useEffect(() => {
    const q = query();
    if (!q) return;
    const follow = () => setNarrow(q.matches);
    q.addEventListener("change", follow);
    return () => q.removeEventListener("change", follow);
  }, []);
  return narrow;
}

export default function ChatPage() {
  const { t } = useTranslation();
  const narrow = useNarrowWindow();
  const [historyShown, setHistoryShown] = useState(!narrow);
  // Across the fold the column follows the window: shown when wide, folded when narrow.
  const [shownFor, setShownFor] = useState(narrow);
  if (shownFor !== narrow) {
    setShownFor(narrow);
    setHistoryShown(!narrow);
  }
  const foldWhenNarrow = () => {
    if (narrow) setHistoryShown(false);
  };
  const serviceStatus = useServiceStatus(STATUS_POLL_MS, { logged: true });
  const offline = serviceStatus !== null && !serviceStatus.running;
  // Without OpenClaw (or its Node.js) the dashboard offers its setup, not a start.
  const environment = useEnvironmentStore((state) => state.status);
  const notInstalled = environment !== null && !environment.ready;
  const { sessions, cronShown, setCronShown, reloadSessions } = useChatSessions();
  const { models, selectedModel, setSelectedModel } = useChatModels();
  const { currentSession, messages, busy, input, setInput, openSession, newChat, send } = useConversation({
    models,
    selectedModel,
    setSelectedModel,
    reloadSessions,
    offline,
  });
  const endRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [messages, busy]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };

  const currentEntry = sessions.find((s) => s.id === currentSession);
  const title = currentEntry ? sessionName(currentEntry.name, { newSession: t("chat.new_session_name"), mainSession: t("chat.main_session") }) : currentSession ? t("chat.history_session") : t("chat.smart_chat");
  const selectedName = models.find((m) => m.id === selectedModel)?.name;
  const streaming = messages.some((m) => m.id.startsWith("streaming-"));

  return (
    <div className="relative flex h-[calc(100vh-8rem)] overflow-hidden rounded-3xl border border-slate-100 bg-slate-50/50 dark:border-slate-800 dark:bg-slate-900/40">
      <SessionList
        shown={historyShown}
        over={narrow}
        sessions={sessions}
        currentSession={currentSession}
        onNewChat={() => {
          foldWhenNarrow();
          newChat();
        }}
        onOpen={(s) => {
          foldWhenNarrow();
          void openSession(s);
        }}
      />
      {narrow && historyShown && (
        <div aria-hidden="true" className="absolute inset-0 z-10 bg-slate-950/20" onClick={() => setHistoryShown(false)} />
      )}

      <section className="flex min-w-0 flex-1 flex-col">
        <header className="flex items-center justify-between gap-3 border-b border-slate-100 bg-white/80 px-5 py-3 dark:border-slate-800 dark:bg-slate-900/80">
          <div className="flex min-w-0 items-center gap-3">
            <button
              type="button"
              data-testid="chat-history-toggle"
              aria-expanded={historyShown}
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
              <p className="text-sm font-bold">{notInstalled ? t("chat.shown.not_installed") : t("chat.core_offline")}</p>
              <p className="text-xs">{notInstalled ? t("chat.shown.not_installed_desc") : t("chat.core_offline_desc")}</p>
            </div>
          </div>
        )}

        <div className="min-w-0 flex-1 space-y-5 overflow-y-auto px-6 py-6 pr-10" data-testid="chat-messages">
          {messages.length === 0 && !busy ? (
            <div className="flex min-h-full flex-col items-center justify-center text-center" data-testid="chat-empty">
              <div className="mb-4 flex h-16 w-16 shrink-0 items-center justify-center rounded-3xl bg-orange-100 text-orange-500">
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
              placeholder={offline ? (notInstalled ? t("chat.shown.placeholder_not_installed") : t("chat.placeholder_offline")) : busy ? t("chat.placeholder_loading") : t("chat.placeholder_normal")}
              className="min-h-[48px] flex-1 resize-none rounded-2xl border border-slate-200 bg-slate-50 px-4 py-3 text-sm outline-none focus:border-orange-400 disabled:opacity-60 dark:border-slate-700 dark:bg-slate-800"
            />
            <button
              type="button"
              data-testid="chat-send"
              aria-label={t("chat.send_label")}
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
