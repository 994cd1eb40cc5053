import { forwardRef, useMemo, useRef, type ComponentPropsWithoutRef, type ElementRef, type HTMLAttributes } from "react";
import * as DialogPrimitive from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { noticeSlotRef } from "@/components/notice-slot";
import { cn } from "./cn";

/** The dialog root: the page opens and closes it through `open` and `onOpenChange`. */
export const Dialog = DialogPrimitive.Root;

export interface DialogContentProps extends ComponentPropsWithoutRef<typeof DialogPrimitive.Content> {
  /** Called when the close button is pressed. */
  onClose?: () => void;
}

export const DialogContent = forwardRef<ElementRef<typeof DialogPrimitive.Content>, DialogContentProps>(
  function DialogContent({ className, children, onClose, onOpenAutoFocus, onCloseAutoFocus, ...props }, ref) {
    // What had the focus when the dialog opened gets it back when it closes
    // (without a trigger element the primitive would leave it on the page's body).
    const opener = useRef<HTMLElement | null>(null);
    const { t } = useTranslation();
    const slotRef = useMemo(() => noticeSlotRef({ current: null }), []);
    return (
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-slate-950/40 backdrop-blur-[4px] data-[state=open]:animate-[fade-in_0.2s]" />
        <DialogPrimitive.Content
          ref={ref}
          onOpenAutoFocus={(event) => {
            opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
            onOpenAutoFocus?.(event);
          }}
          onCloseAutoFocus={(event) => {
            onCloseAutoFocus?.(event);
            if (event.defaultPrevented || !opener.current?.isConnected) return;
            event.preventDefault();
            opener.current.focus();
          }}
          className={cn(
            "fixed left-1/2 top-1/2 z-50 flex max-h-[95vh] w-full max-w-lg -translate-x-1/2 -translate-y-1/2 flex-col " +
              "overflow-hidden rounded-[32px] bg-white shadow-modal data-[state=open]:animate-spring-in " +
              "sm:border sm:border-slate-200/60 dark:bg-slate-900 dark:sm:border-slate-800",
            className,
          )}
          {...props}
        >
          {children}
          {/* The notices, while this dialog is open: at its foot, in its flow. */}
          <div ref={slotRef} data-notice-slot="" className="shrink-0 px-6 pb-4 empty:hidden" />
          <DialogPrimitive.Close
            onClick={onClose}
            className="absolute right-8 top-8 flex h-8 w-8 items-center justify-center rounded-full text-slate-500 transition-colors hover:bg-slate-100 hover:text-slate-700 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-slate-200"
          >
            <X size={20} aria-hidden="true" />
            <span className="sr-only">{t("common.close")}</span>
          </DialogPrimitive.Close>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    );
  },
);

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn("flex flex-col gap-1.5 p-8 pb-4 text-left", className)} {...props} />;
}

export function DialogFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return (
    <div
      className={cn(
        "flex flex-col-reverse gap-3 border-t border-slate-100 bg-slate-50/50 p-8 pt-4 sm:flex-row sm:justify-end " +
          "dark:border-slate-800 dark:bg-slate-800/50",
        className,
      )}
      {...props}
    />
  );
}

export const DialogTitle = forwardRef<
  ElementRef<typeof DialogPrimitive.Title>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Title>
>(function DialogTitle({ className, ...props }, ref) {
  return (
    <DialogPrimitive.Title
      ref={ref}
      className={cn("text-[22px] font-black leading-tight tracking-tight text-slate-900 dark:text-white", className)}
      {...props}
    />
  );
});

export const DialogDescription = forwardRef<
  ElementRef<typeof DialogPrimitive.Description>,
  ComponentPropsWithoutRef<typeof DialogPrimitive.Description>
>(function DialogDescription({ className, ...props }, ref) {
  return (
    <DialogPrimitive.Description
      ref={ref}
      className={cn("mt-1.5 text-base font-medium leading-relaxed text-slate-500 dark:text-slate-400", className)}
      {...props}
    />
  );
});
