import { forwardRef, type ButtonHTMLAttributes } from "react";
import { Slot } from "@radix-ui/react-slot";
import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "./cn";

const kitButtonVariants = cva(
  "inline-flex items-center justify-center gap-2 whitespace-nowrap rounded-lg text-sm font-medium " +
    "transition-colors disabled:pointer-events-none disabled:opacity-50 " +
    "[&_svg]:pointer-events-none [&_svg]:size-4 [&_svg]:shrink-0",
  {
    variants: {
      size: {
        default: "h-10 px-4 py-2",
        sm: "h-9 px-3",
        lg: "h-11 px-8",
        icon: "h-10 w-10",
      },
    },
    defaultVariants: { size: "default" },
  },
);

// The focus ring is the theme's own (index.css), as on every control.
// Colours come from the caller's classes: of the variants only link has a look of its own.
const LINK_LOOK = "underline-offset-4 hover:underline";

export interface KitButtonProps
  extends ButtonHTMLAttributes<HTMLButtonElement>,
    VariantProps<typeof kitButtonVariants> {
  variant?: "default" | "destructive" | "outline" | "secondary" | "ghost" | "link";
  /** Lend the classes and attributes to the single child element instead of drawing a button. */
  asChild?: boolean;
}

export const KitButton = forwardRef<HTMLButtonElement, KitButtonProps>(function KitButton(
  { variant, size, asChild = false, className, ...props },
  ref,
) {
  const Comp = asChild ? Slot : "button";
  return <Comp ref={ref} className={cn(kitButtonVariants({ size }), variant === "link" && LINK_LOOK, className)} {...props} />;
});
