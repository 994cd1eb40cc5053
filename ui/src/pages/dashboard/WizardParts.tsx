// The wizard's notice box and its rows of the machine's state.
import { AlertCircle, CheckCircle2, Circle, Info, XCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";
import type { Notice } from "./useSetupInstall";

const NOTICE_LOOK: Record<Notice["tone"], { box: string; titleKey: string }> = {
  error: {
    box: "border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/30 dark:bg-rose-500/10 dark:text-rose-300",
    titleKey: "common.error",
  },
  success: {
    box: "border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-500/30 dark:bg-emerald-500/10 dark:text-emerald-300",
    titleKey: "common.success",
  },
  info: {
    box: "border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-200",
    titleKey: "common.warning",
  },
};

export function NoticeBox({ notice }: { notice: Notice }) {
  const { t } = useTranslation();
  const look = NOTICE_LOOK[notice.tone];
  const Icon = notice.tone === "error" ? AlertCircle : notice.tone === "success" ? CheckCircle2 : Info;
  return (
    <div data-testid="wizard-notice" data-tone={notice.tone} className={cn("flex gap-3 rounded-2xl border p-4", look.box)}>
      <Icon size={20} className="mt-0.5 shrink-0" aria-hidden="true" />
      <div>
        <p className="font-bold">{t(look.titleKey)}</p>
        <p data-testid="wizard-notice-text" className="mt-1 whitespace-pre-wrap break-words text-sm">
          {notice.text}
        </p>
      </div>
    </div>
  );
}

export function EnvRow({ id, label, value, state }: { id: string; label: string; value: string; state: "ok" | "missing" | "waiting" }) {
  const look = {
    ok: { icon: <CheckCircle2 size={18} aria-hidden="true" />, className: "text-emerald-600 dark:text-emerald-400" },
    missing: { icon: <XCircle size={18} aria-hidden="true" />, className: "text-rose-600 dark:text-rose-400" },
    waiting: { icon: <Circle size={18} aria-hidden="true" />, className: "text-orange-500" },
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
