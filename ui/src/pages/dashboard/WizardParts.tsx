// The wizard's notice box and its rows of the machine's state.
import { CheckCircle2, Circle, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Callout, type CalloutTone } from "@/components/ui/callout";
import { cn } from "@/components/ui/cn";
import type { Notice } from "./useSetupInstall";
import type { TextKey } from "@/i18n";

const NOTICE_LOOK: Record<Notice["tone"], { tone: CalloutTone; titleKey: TextKey }> = {
  error: { tone: "error", titleKey: "common.error" },
  success: { tone: "success", titleKey: "common.success" },
  info: { tone: "warning", titleKey: "common.warning" },
};

/** The wizard's last word: what happened in one line, and what the installer printed folded below it. */
export function NoticeBox({ notice }: { notice: Notice }) {
  const { t } = useTranslation();
  const look = NOTICE_LOOK[notice.tone];
  return (
    <Callout
      data-testid="wizard-notice"
      data-tone={notice.tone}
      tone={look.tone}
      icon={notice.tone === "error" ? "alert" : undefined}
      title={t(look.titleKey)}
      log={notice.log ? { text: notice.log, summary: t("common.show_output"), testId: "wizard-notice-log" } : null}
    >
      <p data-testid="wizard-notice-text" className="whitespace-pre-wrap break-words text-sm">
        {notice.text}
      </p>
    </Callout>
  );
}

export function EnvRow({ id, label, value, state }: { id: string; label: string; value: string; state: "ok" | "missing" | "waiting" }) {
  const look = {
    ok: { icon: <CheckCircle2 size={18} aria-hidden="true" />, className: "text-emerald-700 dark:text-emerald-400" },
    missing: { icon: <XCircle size={18} aria-hidden="true" />, className: "text-rose-700 dark:text-rose-400" },
    waiting: { icon: <Circle size={18} aria-hidden="true" />, className: "text-orange-700 dark:text-orange-400" },
  }[state];
  return (
    <div data-testid={`wizard-env-${id}`} data-state={state} className="flex items-center justify-between gap-3 py-2">
      <span className="text-sm font-semibold text-slate-600 dark:text-slate-300">{label}</span>
      <span className={cn("flex items-center gap-1.5 text-sm font-bold", look.className)}>
        <span data-testid={`wizard-env-${id}-value`}>{value}</span>
        {look.icon}
      </span>
    </div>
  );
}
