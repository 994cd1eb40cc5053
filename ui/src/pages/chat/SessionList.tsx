// The column of earlier sessions, with the button that starts a new one.
import { useTranslation } from "react-i18next";
import { motion } from "framer-motion";
import { Plus } from "lucide-react";
import { cn } from "@/components/ui/cn";
import { sessionName, type ChatSession } from "./chat-logic";

interface Props {
  shown: boolean;
  /** In a narrow window the column, brought back, lies over the conversation. */
  over?: boolean;
  sessions: ChatSession[];
  currentSession: string | null;
  onNewChat: () => void;
  onOpen: (session: ChatSession) => void;
}

export function SessionList({ shown, over = false, sessions, currentSession, onNewChat, onOpen }: Props) {
  const { t, i18n } = useTranslation();
  const names = { newSession: t("chat.new_session_name"), mainSession: t("chat.main_session") };
  return (
    <motion.aside
      initial={false}
      animate={{ width: shown ? 280 : 0 }}
      inert={!shown}
      className={cn(
        "shrink-0 overflow-hidden border-r border-slate-100 bg-white dark:border-slate-800 dark:bg-slate-900",
        over && "absolute inset-y-0 left-0 z-20 shadow-2xl",
      )}
    >
      <div className="flex h-full w-[280px] flex-col">
        <div className="p-4">
          <button
            type="button"
            data-testid="new-chat"
            onClick={onNewChat}
            className="flex w-full items-center justify-center gap-2 rounded-2xl bg-orange-500 py-3 text-sm font-bold text-white hover:bg-orange-600"
          >
            <Plus size={16} /> {t("chat.new_chat")}
          </button>
        </div>
        <div className="flex-1 space-y-1 overflow-y-auto px-3 pb-4" data-testid="chat-session-list">
          {sessions.length === 0 ? (
            <div className="py-10 text-center">
              <p className="text-sm font-bold text-slate-500 dark:text-slate-400">{t("chat.no_history_title")}</p>
              <p className="mt-1 text-xs text-slate-500 dark:text-slate-400">{t("chat.no_history_subtitle")}</p>
            </div>
          ) : (
            sessions.map((s) => {
              const name = sessionName(s.name, names);
              return (
                <button
                  type="button"
                  key={s.id}
                  data-testid="chat-session-item"
                  data-session-id={s.id}
                  onClick={() => onOpen(s)}
                  className={cn(
                    "w-full rounded-xl px-3 py-2 text-left transition",
                    s.id === currentSession
                      ? "bg-orange-50 text-orange-700 dark:bg-orange-500/10 dark:text-orange-300"
                      : "hover:bg-slate-50 dark:hover:bg-slate-800",
                  )}
                >
                  <div className="flex items-center gap-2">
                    {/* A name cut short is shown whole in its tooltip. */}
                    <span className="truncate text-sm font-semibold" title={name} data-testid="chat-session-name">
                      {name}
                    </span>
                    {s.kind && <span className="rounded bg-slate-100 px-1.5 text-[10px] text-slate-600 dark:bg-slate-800 dark:text-slate-300">{s.kind}</span>}
                  </div>
                  <div className="mt-0.5 flex justify-between text-[10px] text-slate-500 dark:text-slate-400">
                    {/* The date in the page's language, not the system's. */}
                    <span data-testid="chat-session-date">{new Date(s.updated_at).toLocaleDateString(i18n.language)}</span>
                    <span>{s.model ? s.model.split("/").pop() : t("chat.default_model")}</span>
                  </div>
                </button>
              );
            })
          )}
        </div>
      </div>
    </motion.aside>
  );
}
