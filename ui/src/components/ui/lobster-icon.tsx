import type { SVGProps } from "react";
import { cn } from "./cn";

export interface LobsterIconProps extends SVGProps<SVGSVGElement> {
  /** Stroke colour; the current text colour by default. */
  color?: string;
}

/** A line drawing of a lobster seen from above, drawn like the icon set's icons. */
export function LobsterIcon({ color = "currentColor", className, ...props }: LobsterIconProps) {
  return (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={cn("h-6 w-6", className)}
      aria-hidden="true"
      {...props}
    >
      {/* antennae */}
      <path d="M10.5 5.5C9 3.5 7 2.5 5 2.2M13.5 5.5C15 3.5 17 2.5 19 2.2" opacity={0.45} />
      {/* claws: open hooks */}
      <path d="M9.5 8.5 7 7.5C5 6.7 3.6 5 3.8 3.3c1.3.6 2.4.7 3.4.3M14.5 8.5 17 7.5c2-.8 3.4-2.5 3.2-4.2-1.3.6-2.4.7-3.4.3" />
      {/* head */}
      <circle cx="12" cy="8" r="2.6" />
      {/* body with three cross lines */}
      <path d="M9.8 10.6c-.5 2.6-.3 5.2.7 7.4h3c1-2.2 1.2-4.8.7-7.4" />
      <path d="M10.1 12.6h3.8M10.2 14.6h3.6M10.5 16.5h3" />
      {/* split tail */}
      <path d="M12 18v1.5M12 19.5 9.8 21.8M12 19.5l2.2 2.3" />
    </svg>
  );
}
