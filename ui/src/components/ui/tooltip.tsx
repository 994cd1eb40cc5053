import { forwardRef, type ComponentPropsWithoutRef, type ElementRef } from "react";
import * as TooltipPrimitive from "@radix-ui/react-tooltip";
import { cn } from "./cn";

export const TooltipProvider = TooltipPrimitive.Provider;

/** A tooltip that brings its own provider, so no page needs one around it. */
export function Tooltip({ delayDuration = 300, ...props }: ComponentPropsWithoutRef<typeof TooltipPrimitive.Root>) {
  return (
    <TooltipPrimitive.Provider delayDuration={delayDuration}>
      <TooltipPrimitive.Root {...props} />
    </TooltipPrimitive.Provider>
  );
}
export const TooltipTrigger = TooltipPrimitive.Trigger;

export const TooltipContent = forwardRef<
  ElementRef<typeof TooltipPrimitive.Content>,
  ComponentPropsWithoutRef<typeof TooltipPrimitive.Content>
>(function TooltipContent({ className, sideOffset = 4, ...props }, ref) {
  return (
    <TooltipPrimitive.Portal>
      <TooltipPrimitive.Content
        ref={ref}
        sideOffset={sideOffset}
        // Above the notices (z-index 100): a header control's tooltip opens where they show.
        className={cn(
          "z-[110] overflow-hidden rounded-lg border border-slate-200 bg-white px-3 py-1.5 text-sm text-slate-700 shadow-md " +
            "animate-pop dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200",
          className,
        )}
        {...props}
      />
    </TooltipPrimitive.Portal>
  );
});
