// The claw, drawn in white in the page itself. An <img> of /claw.svg would be
// a document of its own in the web process (its own XML parse and page) for a
// mark that is only ever white on the brand gradient.
import type { SVGProps } from "react";

export function ClawMark({ label, ...rest }: { label?: string } & SVGProps<SVGSVGElement>) {
  return (
    <svg
      viewBox="0 0 100 100"
      fill="none"
      stroke="currentColor"
      strokeLinecap="round"
      strokeLinejoin="round"
      {...(label ? { role: "img", "aria-label": label } : { "aria-hidden": true })}
      {...rest}
    >
      <g strokeWidth={3}>
        <ellipse cx="50" cy="34" rx="7" ry="6" />
        <path d="M42 40Q50 37 58 40L60 58Q50 62 40 58Z" />
        <path d="M42 64H58M43 70H57M44 76H56" />
        <path d="M44 80L36 92L50 88L64 92L56 80" />
        <path d="M46 29Q40 14 28 4M54 29Q60 14 72 4" />
        <path d="M41 45L31 42M41 51L30 53M42 57L32 63M59 45L69 42M59 51L70 53M58 57L68 63" />
        <path d="M43 38L28 34M57 38L72 34" />
      </g>
      <g strokeWidth={7}>
        <path d="M8 16H28M18 16V34" />
        <path d="M74 14V34M90 14L74 25M79 22L90 34" />
      </g>
    </svg>
  );
}
