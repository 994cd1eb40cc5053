import { AnimatePresence, m } from "framer-motion";
import { AlertCircle, AlertTriangle, CheckCircle2, Info, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useToastStore, type Toast, type ToastType } from "@/stores/toast-store";

const LOOK: Record<ToastType, { icon: typeof Info; iconClass: string; barClass: string }> = {
  success: { icon: CheckCircle2, iconClass: "text-emerald-500", barClass: "bg-emerald-500" },
  error: { icon: AlertCircle, iconClass: "text-rose-500", barClass: "bg-rose-500" },
  warning: { icon: AlertTriangle, iconClass: "text-amber-500", barClass: "bg-amber-500" },
  info: { icon: Info, iconClass: "text-orange-500", barClass: "bg-orange-500" },
};

function ToastCard({ toast }: { toast: Toast }) {
  const { t } = useTranslation();
  const removeToast = useToastStore((s) => s.removeToast);
  const look = LOOK[toast.type];
  const Icon = look.icon;
  return (
    <m.div
      layout
      initial={{ opacity: 0, x: 80 }}
      animate={{ opacity: 1, x: 0 }}
      exit={{ opacity: 0 }}
      transition={{ type: "spring", damping: 20, stiffness: 300 }}
      role="status"
      data-toast-type={toast.type}
      className="pointer-events-auto relative flex min-w-[320px] max-w-md items-center gap-3 overflow-hidden rounded-2xl border border-slate-100 bg-white px-4 py-3.5 shadow-premium dark:border-slate-800 dark:bg-slate-900"
    >
      <Icon size={20} className={`shrink-0 ${look.iconClass}`} aria-hidden="true" />
      <p className="flex-1 text-sm font-bold text-slate-800 dark:text-slate-100">{toast.message}</p>
      <button
        type="button"
        aria-label={t("common.close_toast")}
        onClick={() => removeToast(toast.id)}
        className="shrink-0 rounded-lg p-1 text-slate-400 transition-colors hover:bg-slate-100 hover:text-slate-600 dark:hover:bg-slate-800"
      >
        <X size={16} aria-hidden="true" />
      </button>
      {toast.duration > 0 && (
        <m.div
          className={`absolute bottom-0 left-0 h-1 ${look.barClass}`}
          initial={{ width: "100%" }}
          animate={{ width: "0%" }}
          transition={{ duration: toast.duration / 1000, ease: "linear" }}
        />
      )}
    </m.div>
  );
}

/**
 * The queue of notices at the right edge, starting 2 rem below the 80 px
 * header so that no notice covers a header control; mounted once by the frame.
 */
export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  return (
    <div data-testid="toast-stack" className="pointer-events-none fixed right-8 top-28 z-[100] flex flex-col gap-3">
      <AnimatePresence initial={false}>
        {toasts.map((t) => (
          <ToastCard key={t.id} toast={t} />
        ))}
      </AnimatePresence>
    </div>
  );
}
