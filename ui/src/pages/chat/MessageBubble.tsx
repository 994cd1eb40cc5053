// One message of the conversation: the user's on the right, the assistant's
// rendered as Markdown with a copy button.
import { useTranslation } from "react-i18next";
import { Check, Copy } from "lucide-react";
import { cn } from "@/components/ui/cn";
import { MarkdownMessage, useCopy } from "@/components/markdown-message";
import { shownText, type ChatMessage } from "./chat-logic";

const hhmm = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

export function MessageBubble({ message }: { message: ChatMessage }) {
  const { t } = useTranslation();
  const [copied, copy] = useCopy();
  const failed = message.failed === true;
  const text = shownText(message, t("chat.error_prefix"));
  if (text.trim() === "") return null;
  const mine = message.role === "user";
  return (
    <div
      data-testid="chat-message"
      data-role={message.role}
      data-id={message.id}
      data-failed={failed}
      className={cn("flex flex-col gap-1", mine ? "items-end" : "items-start")}
    >
      <div
        className={cn(
          // A word or an address longer than the bubble breaks wherever it must.
          "group relative min-w-0 max-w-[80%] rounded-2xl px-4 py-3 shadow-sm [overflow-wrap:anywhere]",
          mine
            ? "whitespace-pre-wrap bg-orange-700 text-white"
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
