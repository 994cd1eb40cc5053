import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { cva, type VariantProps } from "class-variance-authority";
import { Loader2 } from "lucide-react";
import { cn } from "./cn";

/**
 * The pages' button look, also lent to a `KitButton` through its classes (the
 * kit's button takes its colours from its caller).
 */
export const buttonVariants = cva(
  "inline-flex items-center justify-center font-bold transition-all select-none active:scale-95 " +
    "disabled:pointer-events-none disabled:opacity-50",
  {
    variants: {
      variant: {
        primary: "bg-orange-500 text-white shadow-lg shadow-orange-500/20 hover:bg-orange-600",
        secondary: "bg-orange-50 text-orange-600 hover:bg-orange-100",
        outline:
          "border-2 border-slate-200 bg-transparent text-slate-600 hover:border-orange-500 hover:text-orange-500 " +
          "dark:border-slate-700 dark:text-slate-300",
        ghost:
          "bg-transparent text-slate-500 hover:bg-slate-50 hover:text-slate-900 " +
          "dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white",
        danger: "bg-rose-50 text-rose-600 hover:bg-rose-100 dark:bg-rose-500/10 dark:text-rose-400",
      },
      size: {
        sm: "h-9 px-4 text-xs rounded-xl gap-1.5",
        md: "h-11 px-6 text-sm rounded-2xl gap-2",
        lg: "h-14 px-8 text-base rounded-[20px] gap-2.5",
      },
    },
    defaultVariants: { variant: "primary", size: "md" },
  },
);

export interface ButtonProps
  extends ButtonHTMLAttributes<HTMLButtonElement>,
    VariantProps<typeof buttonVariants> {
  loading?: boolean;
  loadingText?: ReactNode;
  icon?: ReactNode;
  iconPosition?: "left" | "right";
}

/** The pages' own button. While loading it is disabled and shows a spinner. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant, size, loading = false, loadingText, icon, iconPosition = "left", disabled, className, children, ...props },
  ref,
) {
  return (
    <button
      ref={ref}
      className={cn(buttonVariants({ variant, size }), className)}
      disabled={disabled || loading}
      {...props}
    >
      {loading ? (
        <>
          <Loader2 className="animate-spin" size={size === "sm" ? 14 : 18} aria-hidden="true" />
          {loadingText ?? children}
        </>
      ) : iconPosition === "right" ? (
        <>
          {children}
          {icon}
        </>
      ) : (
        <>
          {icon}
          {children}
        </>
      )}
    </button>
  );
});
