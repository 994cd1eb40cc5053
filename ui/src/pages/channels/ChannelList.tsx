// The list of channels beside the selected one, each with what it does now.
import { useTranslation } from "react-i18next";
import { Globe } from "lucide-react";
import type { ChannelConfig } from "@/lib/commands";
import { cn } from "@/components/ui/cn";
import { GlyphIcon } from "@/components/ui/glyph-icon";
import { channelNameKey, type TextKey } from "@/i18n";
import { ChannelCatalog } from "./catalog";
import type { ChannelState } from "./useChannels";

// The line under each channel's name.
const STATE_TEXT: Record<ChannelState, TextKey> = {
  unconfigured: "channels.status_unconfigured",
  disabled: "channels.status_ready",
  gateway_stopped: "channels.status_gateway_stopped",
  untested: "channels.status_untested",
  failing: "channels.status_failing",
  streaming: "channels.status_streaming",
};

interface Props {
  channels: ChannelConfig[];
  selectedId: string | null;
  stateOf: (channel: ChannelConfig) => ChannelState;
  onSelect: (id: string) => void;
}

export default function ChannelList({ channels, selectedId, stateOf, onSelect }: Props) {
  const { t } = useTranslation();
  return (
    <ul className="w-44 shrink-0 space-y-1 overflow-y-auto lg:w-56">
      {channels.map((c) => {
        const e = ChannelCatalog[c.channel_type];
        const state = stateOf(c);
        return (
          <li key={c.id}>
            <button
              type="button"
              data-channel={c.id}
              aria-current={c.id === selectedId ? "true" : undefined}
              className={cn(
                "flex w-full min-w-0 items-center gap-2 rounded-xl p-2 text-left text-slate-800 dark:text-slate-100",
                c.id === selectedId && "bg-orange-50 text-orange-900 dark:bg-orange-500/20 dark:text-orange-50",
              )}
              onClick={() => onSelect(c.id)}
            >
              <span className={cn("flex h-8 w-8 items-center justify-center rounded-lg", e ? e.bgColor : "bg-slate-100 dark:bg-slate-800")}>
                {e ? <GlyphIcon glyph={e.icon} size={16} /> : <Globe size={16} className="text-slate-600 dark:text-slate-300" />}
              </span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-bold">
                  {e ? t(channelNameKey(c.channel_type), { defaultValue: e.name }) : c.channel_type}
                </span>
                <span className="block truncate text-xs text-slate-600 dark:text-slate-300" data-testid="channel-state" data-state={state}>
                  {t(STATE_TEXT[state])}
                </span>
              </span>
              {state === "streaming" && <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-emerald-500" />}
              {state === "failing" && <span className="h-2 w-2 shrink-0 rounded-full bg-rose-500" />}
            </button>
          </li>
        );
      })}
    </ul>
  );
}
