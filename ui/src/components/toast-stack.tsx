import { useLayoutEffect, useState, type CSSProperties } from "react";
import { AnimatePresence, m } from "framer-motion";
import { AlertCircle, AlertTriangle, CheckCircle2, Info, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { FoldedLog } from "@/components/ui/callout";
import { useToastStore, type Toast, type ToastType } from "@/stores/toast-store";

const LOOK: Record<ToastType, { icon: typeof Info; iconClass: string; barClass: string }> = {
  success: { icon: CheckCircle2, iconClass: "text-emerald-500", barClass: "bg-emerald-500" },
  error: { icon: AlertCircle, iconClass: "text-rose-500", barClass: "bg-rose-500" },
  warning: { icon: AlertTriangle, iconClass: "text-amber-500", barClass: "bg-amber-500" },
  info: { icon: Info, iconClass: "text-orange-500", barClass: "bg-orange-500" },
};

function ToastCard({ toast, minWidth }: { toast: Toast; minWidth: number }) {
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
      style={{ minWidth }}
      className={`pointer-events-auto relative flex max-w-full ${toast.details ? "items-start" : "items-center"} gap-3 overflow-hidden rounded-2xl border border-slate-100 bg-white px-4 py-3 shadow-premium dark:border-slate-800 dark:bg-slate-900`}
    >
      <Icon size={20} className={`shrink-0 ${look.iconClass}`} aria-hidden="true" />
      {toast.details ? (
        <div className="min-w-0 flex-1 space-y-2 text-slate-800 dark:text-slate-100">
          <p className="text-sm font-bold">{toast.message}</p>
          <FoldedLog log={{ text: toast.details, summary: t("common.show_output"), testId: "toast-details" }} />
        </div>
      ) : (
        <p className="flex-1 text-sm font-bold text-slate-800 dark:text-slate-100">{toast.message}</p>
      )}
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
          data-testid="toast-countdown"
          className={`absolute bottom-0 left-0 h-1 ${look.barClass}`}
          initial={{ width: "100%" }}
          animate={{ width: "0%" }}
          transition={{ duration: toast.duration / 1000, ease: "linear" }}
        />
      )}
    </m.div>
  );
}

/** The widest a notice grows (28 rem) and the narrowest, where the header leaves room for it. */
const MAX_WIDTH = 448;
const MIN_WIDTH = 320;
const GAP = 12;

/** The header's controls, beside which the notices stand; set by the frame's header. */
export const NOTICE_ANCHOR = "[data-notice-anchor]";

/**
 * Where the stack stands: at the top of the window, its right edge just left
 * of the header's controls, so that a notice lies over the header's title
 * and never over a control of the header or of the page's top row (whose
 * buttons stand at the right, under the header's own). Without a header
 * (the splash), 2 rem from the top right corner.
 */
function useStackPlace(active: boolean): CSSProperties {
  const [place, setPlace] = useState<CSSProperties>({ top: 32, right: 32, maxWidth: MAX_WIDTH });
  useLayoutEffect(() => {
    if (!active) return;
    const measure = () => {
      const anchor = document.querySelector(NOTICE_ANCHOR);
      const header = anchor?.closest("header");
      if (!anchor || !header) {
        setPlace({ top: 32, right: 32, maxWidth: MAX_WIDTH });
        return;
      }
      const a = anchor.getBoundingClientRect();
      const h = header.getBoundingClientRect();
      const room = a.left - GAP - h.left - GAP;
      const maxWidth = Math.max(Math.min(room, MAX_WIDTH), Math.min(MIN_WIDTH, room));
      setPlace({ top: h.top + GAP, right: document.documentElement.clientWidth - a.left + GAP, maxWidth });
    };
    measure();
    const anchor = document.querySelector(NOTICE_ANCHOR);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    if (anchor && observer) {
      observer.observe(anchor);
      const header = anchor.closest("header");
      if (header) observer.observe(header);
    }
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [active]);
  return place;
}

/** The queue of notices in the header, beside its controls; mounted once by the frame. */
export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const place = useStackPlace(toasts.length > 0);
  const minWidth = Math.min(MIN_WIDTH, typeof place.maxWidth === "number" ? place.maxWidth : MIN_WIDTH);
  return (
    // A press on a notice goes no further than the stack: the notices stand
    // over every dialog, and reading or closing one leaves the dialog open.
    <div data-testid="toast-stack" style={place} onPointerDown={(e) => e.stopPropagation()}
      className="pointer-events-none fixed z-[100] flex flex-col items-end gap-3">
      <AnimatePresence initial={false}>
        {toasts.map((t) => (
          <ToastCard key={t.id} toast={t} minWidth={minWidth} />
        ))}
      </AnimatePresence>
    </div>
  );
}
