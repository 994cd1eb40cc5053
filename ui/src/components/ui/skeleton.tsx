import { cn } from "./cn";

export interface SkeletonProps {
  count?: number;
  /** Height class of each bar. */
  height?: string;
  /** Width class of each bar. */
  width?: string;
  circle?: boolean;
  className?: string;
}

/** Pulsing placeholders shown while something loads. */
export function Skeleton({ count = 1, height = "h-4", width = "w-full", circle = false, className }: SkeletonProps) {
  return (
    <div className={cn("flex flex-col gap-3", className)}>
      {Array.from({ length: count }, (_, i) => (
        <div
          key={i}
          className={cn("animate-pulse bg-slate-200 dark:bg-slate-700", height, width, circle ? "rounded-full" : "rounded-lg")}
        />
      ))}
    </div>
  );
}
