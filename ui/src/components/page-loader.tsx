// The two loading indicators the pages share: the brand spinner, and the page
// loader that fills a page's area while its content (or its chunk) loads.
import { useTranslation } from "react-i18next";
import { ClawMark } from "./claw-mark";
import { cn } from "./ui/cn";

export type BrandSpinnerSize = "sm" | "md" | "lg" | "xl";

const SIDES: Record<BrandSpinnerSize, number> = { sm: 40, md: 64, lg: 96, xl: 128 };

export interface BrandSpinnerProps {
  size?: BrandSpinnerSize;
  /** With a caption below: the text, else the loading word. */
  centered?: boolean;
  className?: string;
  text?: string;
}

export function BrandSpinner({ size = "md", centered = false, className, text }: BrandSpinnerProps) {
  const { t } = useTranslation();
  const side = SIDES[size];
  const mark = (
    <div
      data-testid="brand-spinner"
      className="relative flex shrink-0 items-center justify-center overflow-hidden bg-brand-gradient"
      style={{ width: side, height: side, borderRadius: "28%" }}
    >
      <ClawMark className="h-3/5 w-3/5 animate-brand-pulse text-white" />
      <span className="absolute inset-0 animate-brand-sweep bg-gradient-to-r from-transparent via-white/40 to-transparent" />
    </div>
  );
  if (!centered) {
    return <div className={className}>{mark}</div>;
  }
  return (
    <div className={cn("flex flex-col items-center justify-center gap-4", className)}>
      {mark}
      <p className="text-sm font-bold text-slate-500 dark:text-slate-400">{text ?? t("common.loading")}</p>
    </div>
  );
}

export interface PageLoaderProps {
  centered?: boolean;
  /** The background class; slate 50 unless given. */
  className?: string;
  size?: BrandSpinnerSize;
  text?: string;
}

export function PageLoader({ centered = true, className = "bg-slate-50", size = "md", text }: PageLoaderProps) {
  return (
    <div data-testid="page-loader" className={cn("flex h-full min-h-64 w-full animate-fade-in items-center justify-center", className)}>
      <BrandSpinner size={size} centered={centered} text={text} />
    </div>
  );
}
