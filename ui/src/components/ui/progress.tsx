import { forwardRef, type ComponentPropsWithoutRef, type ElementRef } from "react";
import * as ProgressPrimitive from "@radix-ui/react-progress";
import { cn } from "./cn";

export interface ProgressProps extends ComponentPropsWithoutRef<typeof ProgressPrimitive.Root> {
  /** Classes of the inner bar (its colour). */
  indicatorClassName?: string;
}

/** A bar filled from the left to `value` percent; a missing value draws it empty. */
export const Progress = forwardRef<ElementRef<typeof ProgressPrimitive.Root>, ProgressProps>(function Progress(
  { className, value, indicatorClassName, ...props },
  ref,
) {
  const percent = value ?? 0;
  return (
    <ProgressPrimitive.Root
      ref={ref}
      value={percent}
      className={cn("relative h-4 w-full overflow-hidden rounded-full", className)}
      {...props}
    >
      <ProgressPrimitive.Indicator
        className={cn("h-full w-full flex-1 transition-all", indicatorClassName)}
        style={{ transform: `translateX(-${100 - percent}%)` }}
      />
    </ProgressPrimitive.Root>
  );
});
