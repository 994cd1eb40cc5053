import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { AnimatePresence, m } from "framer-motion";
import { AlertCircle, AlertTriangle, CheckCircle2, ChevronDown, ChevronUp, Info, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useNoticeSlot } from "@/components/notice-slot";
import { FoldedLog } from "@/components/ui/callout";
import { useToastStore, type Toast, type ToastType } from "@/stores/toast-store";

const LOOK: Record<ToastType, { icon: typeof Info; iconClass: string; barClass: string }> = {
  success: { icon: CheckCircle2, iconClass: "text-emerald-500", barClass: "bg-emerald-500" },
  error: { icon: AlertCircle, iconClass: "text-rose-500", barClass: "bg-rose-500" },
  warning: { icon: AlertTriangle, iconClass: "text-amber-500", barClass: "bg-amber-500" },
  info: { icon: Info, iconClass: "text-orange-500", barClass: "bg-orange-500" },
};

function ToastCard({ toast, minWidth, measured }: { toast: Toast; minWidth?: number; measured?: boolean }) {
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
      data-notice-card={measured ? "" : undefined}
      style={minWidth === undefined ? undefined : { minWidth }}
      className={`pointer-events-auto relative flex w-full max-w-full ${toast.details ? "items-start" : "items-center"} gap-3 overflow-hidden rounded-2xl border border-slate-100 bg-white px-4 py-3 shadow-premium dark:border-slate-800 dark:bg-slate-900`}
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
        className="shrink-0 rounded-lg p-1 text-slate-500 transition-colors hover:bg-slate-100 hover:text-slate-700 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-200"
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
 * What a page shows of its own that a notice must leave in view (its error,
 * a result it was asked for): marked by the page with this attribute.
 */
export const NOTICE_AVOID = "[data-notice-avoid]";

/**
 * Where the stack stands on the page: at the top of the window, its right
 * edge just left of the header's controls, so that a notice lies over the
 * header's title and never over a control of the header or of the page's top
 * row (whose buttons stand at the right, under the header's own). Without a
 * header (the splash), 2 rem from the top right corner.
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

function overlaps(a: { left: number; right: number; top: number; bottom: number }, b: DOMRect): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/**
 * Whether the newest notice, drawn whole where the stack stands, would lie
 * over something the page marked to be left in view. Measured before each
 * paint and again when the page scrolls or changes; the notice's whole
 * height is the one last drawn, so a folded notice knows when it fits again.
 */
function useCoversThePage(stack: { current: HTMLElement | null }, key: string, active: boolean): boolean {
  const [covers, setCovers] = useState(false);
  const drawn = useRef(new Map<string, { left: number; right: number; height: number }>());
  useLayoutEffect(() => {
    if (!active) {
      setCovers(false);
      return;
    }
    const check = () => {
      const el = stack.current;
      if (!el) return;
      const r = el.getBoundingClientRect();
      const card = el.querySelector<HTMLElement>("[data-notice-card]");
      if (card) drawn.current.set(key, { left: Math.min(card.getBoundingClientRect().left, r.left), right: r.right, height: r.height });
      const at = drawn.current.get(key) ?? { left: r.left, right: r.right, height: r.height };
      const whole = { left: at.left, right: at.right, top: r.top, bottom: r.top + at.height };
      const next = [...document.querySelectorAll(NOTICE_AVOID)].some((e) => {
        const b = e.getBoundingClientRect();
        return b.width > 0 && b.height > 0 && b.bottom > 0 && b.top < window.innerHeight && overlaps(whole, b);
      });
      setCovers((was) => (was === next ? was : next));
    };
    check();
    let frame = 0;
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(check);
    };
    const observer = new MutationObserver(later);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-notice-avoid", "class", "style"] });
    window.addEventListener("scroll", later, true);
    window.addEventListener("resize", later);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener("scroll", later, true);
      window.removeEventListener("resize", later);
    };
  }, [stack, key, active]);
  return covers;
}

const chip =
  "pointer-events-auto flex w-fit items-center gap-1.5 rounded-full border border-slate-200 bg-white px-3 py-1 text-xs font-semibold " +
  "text-slate-700 shadow-sm hover:bg-slate-50 dark:border-slate-700 dark:bg-slate-900 dark:text-slate-200 dark:hover:bg-slate-800";

/**
 * The notices a user sees: the newest one, with the count of the others
 * behind a button that shows them all (and back). On the page, where the
 * newest would lie over what the page marked to be left in view, it folds to
 * a line in the header's band that opens it on a press.
 */
function Notices({ toasts, minWidth, folded, onUnfold }: { toasts: Toast[]; minWidth?: number; folded: boolean; onUnfold: () => void }) {
  const { t } = useTranslation();
  const [all, setAll] = useState(false);
  const newest = toasts[toasts.length - 1];
  const others = toasts.length - 1;
  const showAll = all && others > 0;
  if (!newest) return null;
  if (folded) {
    const Icon = LOOK[newest.type].icon;
    return (
      <button type="button" data-testid="toast-folded" className={chip} onClick={onUnfold}>
        <Icon size={14} className={LOOK[newest.type].iconClass} aria-hidden="true" />
        {t("common.folded_notices", { count: toasts.length })}
        <ChevronDown size={14} aria-hidden="true" />
      </button>
    );
  }
  const shown = showAll ? [...toasts].reverse() : [newest];
  return (
    <>
      <AnimatePresence initial={false}>
        {shown.map((toast) => (
          <ToastCard key={toast.id} toast={toast} minWidth={minWidth} measured={toast.id === newest.id} />
        ))}
      </AnimatePresence>
      {others > 0 && (
        <button type="button" data-testid="toast-more" aria-expanded={showAll} className={chip} onClick={() => setAll((v) => !v)}>
          {showAll ? t("common.fewer_notices") : t("common.more_notices", { count: others })}
          {showAll ? <ChevronUp size={14} aria-hidden="true" /> : <ChevronDown size={14} aria-hidden="true" />}
        </button>
      )}
    </>
  );
}

/** The queue of notices in the header, beside its controls, or at the foot of an open dialog; mounted once by the frame. */
export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  const slot = useNoticeSlot();
  const onPage = toasts.length > 0 && slot === null;
  const place = useStackPlace(onPage);
  const stack = useRef<HTMLDivElement>(null);
  const newest = toasts[toasts.length - 1]?.id ?? "";
  // The user asked to see the notice folded over the page's own text.
  const [unfolded, setUnfolded] = useState("");
  const covers = useCoversThePage(stack, newest, onPage && unfolded !== newest);
  const maxWidth = typeof place.maxWidth === "number" ? place.maxWidth : MIN_WIDTH;
  const minWidth = Math.min(MIN_WIDTH, maxWidth);
  if (slot) {
    return createPortal(
      <div data-testid="toast-stack" className="flex flex-col items-stretch gap-2 pt-2">
        <Notices toasts={toasts} folded={false} onUnfold={() => undefined} />
      </div>,
      slot,
    );
  }
  return (
    // A press on a notice goes no further than the stack; a notice the user
    // has pressed on (its fold opened, say) no longer folds away.
    <div ref={stack} data-testid="toast-stack" style={place} onPointerDown={(e) => e.stopPropagation()}
      onClickCapture={() => setUnfolded(newest)}
      className="pointer-events-none fixed z-[100] flex flex-col items-end gap-2">
      <Notices toasts={toasts} minWidth={minWidth} folded={covers && unfolded !== newest} onUnfold={() => setUnfolded(newest)} />
    </div>
  );
}
