// The emoji that the back end and the catalogues name as icons, drawn with the
// page's own icon set: a machine without an emoji font would show boxes.
import type { LucideIcon } from "lucide-react";
import {
  Asterisk,
  Circle,
  Diamond,
  Hash,
  Landmark,
  MessageCircle,
  MessageCircleMore,
  MessageSquare,
  Moon,
  Plug,
  RefreshCw,
  Sparkles,
  Square,
} from "lucide-react";
import { cn } from "./cn";

interface Glyph {
  icon: LucideIcon;
  className: string;
  filled?: boolean;
}

const GLYPHS: Record<string, Glyph> = {
  "🟣": { icon: Circle, className: "text-purple-500", filled: true },
  "🟢": { icon: Circle, className: "text-emerald-500", filled: true },
  "🟡": { icon: Circle, className: "text-amber-400", filled: true },
  "🟠": { icon: Circle, className: "text-orange-500", filled: true },
  "🔵": { icon: Circle, className: "text-blue-500", filled: true },
  "🔷": { icon: Diamond, className: "text-sky-500", filled: true },
  "🟦": { icon: Square, className: "text-blue-500", filled: true },
  "🌙": { icon: Moon, className: "text-indigo-400" },
  "🔮": { icon: Sparkles, className: "text-violet-500" },
  "🏛": { icon: Landmark, className: "text-slate-500 dark:text-slate-300" },
  "🔄": { icon: RefreshCw, className: "text-sky-500" },
  "🔌": { icon: Plug, className: "text-slate-500 dark:text-slate-300" },
  "💬": { icon: MessageCircle, className: "text-sky-500" },
  "🗨": { icon: MessageSquare, className: "text-indigo-500" },
  "💭": { icon: MessageCircleMore, className: "text-teal-500" },
  "✳": { icon: Asterisk, className: "text-emerald-500" },
  "#": { icon: Hash, className: "text-violet-500" },
};

/** The icon for an emoji (a variation selector ignored); any other text as it is. */
export function GlyphIcon({ glyph, size = 22, className }: { glyph: string; size?: number; className?: string }) {
  const found = GLYPHS[glyph.replace(/\uFE0F/g, "")];
  if (!found) return <span className={className}>{glyph}</span>;
  const Icon = found.icon;
  return (
    <Icon
      size={size}
      aria-hidden="true"
      data-glyph={glyph}
      className={cn("shrink-0", found.className, className)}
      fill={found.filled ? "currentColor" : "none"}
    />
  );
}
