import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useTranslation } from "react-i18next";
import { Bot, Check, ChevronDown } from "lucide-react";
import type { ModelOption } from "./chat-logic";

interface ModelMenuProps {
  models: ModelOption[];
  selected: string;
  selectedName: string | undefined;
  onSelect: (id: string) => void;
}

/** The chat header's model switch, the same menu as the header's language switch. */
export function ModelMenu({ models, selected, selectedName, onSelect }: ModelMenuProps) {
  const { t } = useTranslation();
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          data-testid="chat-model-button"
          className="flex max-w-[14rem] items-center gap-1 whitespace-nowrap rounded-xl border border-slate-200 px-3 py-1.5 text-xs font-semibold text-slate-600 dark:border-slate-700 dark:text-slate-300"
        >
          <Bot size={14} className="shrink-0" /> <span className="truncate">{selectedName ?? t("chat.select_model")}</span>{" "}
          <ChevronDown size={14} className="shrink-0" />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          data-testid="chat-model-menu"
          className="animate-pop z-50 w-64 rounded-xl border border-slate-100 bg-white p-1 shadow-xl dark:border-slate-800 dark:bg-slate-900"
        >
          {models.length === 0 ? (
            <p className="p-3 text-xs text-slate-500 dark:text-slate-400">{t("chat.no_models_hint")}</p>
          ) : (
            models.map((m) => (
              <DropdownMenu.Item
                key={m.id}
                data-model-id={m.id}
                onSelect={() => onSelect(m.id)}
                className="flex w-full cursor-pointer items-center justify-between rounded-lg px-3 py-2 text-left text-xs outline-none data-[highlighted]:bg-slate-50 dark:data-[highlighted]:bg-slate-800"
              >
                {m.name} {m.id === selected && <Check size={14} className="text-orange-500" />}
              </DropdownMenu.Item>
            ))
          )}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
