// The two loading indicators every page uses: the pulsing lobster tile and a
// loader that fills its container with one.
import { motion } from "framer-motion";
import { useTranslation } from "react-i18next";
import { cn } from "@/components/ui/cn";

const clawLogo = "/claw.svg";

export type SpinnerSize = "sm" | "md" | "lg" | "xl";

/** Side of the tile in pixels. */
export const SPINNER_SIDES: Record<SpinnerSize, number> = { sm: 40, md: 64, lg: 96, xl: 128 };

export interface BrandSpinnerProps {
  size?: SpinnerSize;
  /** Centre the tile and put a caption below it. */
  centered?: boolean;
  className?: string;
  /** The caption; "加载中" when not given. */
  text?: string;
}

export function BrandSpinner({ size = "md", centered = false, className, text }: BrandSpinnerProps) {
  const { t } = useTranslation();
  const side = SPINNER_SIDES[size];
  const tile = (
    <div
      data-testid="brand-spinner"
      data-size={size}
      className="relative flex shrink-0 items-center justify-center overflow-hidden bg-brand-gradient shadow-lg shadow-orange-500/30"
      style={{ width: side, height: side, borderRadius: side * 0.28 }}
    >
      <motion.img
        src={clawLogo}
        alt=""
        className="brightness-0 invert"
        style={{ width: side * 0.6, height: side * 0.6 }}
        animate={{ scale: [1, 1.1, 1], opacity: [0.8, 1, 0.8] }}
        transition={{ duration: 2, repeat: Infinity, ease: "easeInOut" }}
      />
      <motion.div
        aria-hidden="true"
        className="absolute inset-0 -skew-x-12 bg-gradient-to-r from-transparent via-white/30 to-transparent"
        initial={{ x: "-100%" }}
        animate={{ x: ["-100%", "200%"] }}
        transition={{ duration: 1.5, repeat: Infinity, repeatDelay: 0.5, ease: "easeInOut" }}
      />
    </div>
  );
  if (!centered) {
    return <div className={cn("inline-flex", className)}>{tile}</div>;
  }
  return (
    <div className={cn("flex flex-col items-center justify-center gap-4", className)}>
      {tile}
      <p data-testid="brand-spinner-text" className="animate-pulse text-sm font-bold text-slate-500">
        {text ?? t("common.loading")}
      </p>
    </div>
  );
}

export interface PageLoaderProps {
  centered?: boolean;
  /** The background class of the area. */
  className?: string;
  size?: SpinnerSize;
  text?: string;
}

/** Fills its container, fading in (and out when removed), with a spinner in the middle. */
export function PageLoader({ centered = true, className = "bg-slate-50", size = "md", text }: PageLoaderProps) {
  return (
    <motion.div
      data-testid="page-loader"
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.2 }}
      className={cn("flex min-h-[60vh] w-full items-center justify-center dark:bg-slate-950", className)}
    >
      <BrandSpinner size={size} centered={centered} text={text} />
    </motion.div>
  );
}
