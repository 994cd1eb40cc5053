import { useRef, useState } from "react";
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { useTranslation } from "react-i18next";
import { chooseLanguage, LANGUAGES } from "@/i18n";
import { cn } from "@/components/ui/cn";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { LanguageButton } from "./header-buttons";

/** The header's language switch: Chinese or English for the running page. */
export function LanguageMenu() {
  const { t, i18n } = useTranslation();
  const current = i18n.language;
  // The menu gives focus back to its trigger when it closes. That focus would
  // open the trigger's tooltip, which then stays until the button loses focus,
  // long after the pointer has left: it is not let open.
  const [tooltipOpen, setTooltipOpen] = useState(false);
  const focusReturning = useRef(false);
  const onTooltipOpenChange = (open: boolean) => {
    if (open && focusReturning.current) {
      return;
    }
    setTooltipOpen(open);
  };
  return (
    <DropdownMenu.Root onOpenChange={(open) => open && setTooltipOpen(false)}>
      <Tooltip open={tooltipOpen} onOpenChange={onTooltipOpenChange}>
        <TooltipTrigger asChild>
          <DropdownMenu.Trigger asChild>
            <LanguageButton data-testid="language-menu" />
          </DropdownMenu.Trigger>
        </TooltipTrigger>
        <TooltipContent>{t("header.switch_language")}</TooltipContent>
      </Tooltip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          onCloseAutoFocus={() => {
            // The menu moves the focus right after this handler.
            focusReturning.current = true;
            setTimeout(() => {
              focusReturning.current = false;
            });
          }}
          align="end"
          sideOffset={6}
          // Above the notices, which start just below the header where the menu opens.
          className="animate-pop z-[110] w-40 rounded-2xl border border-slate-100 bg-white p-1.5 shadow-premium dark:border-slate-800 dark:bg-slate-900"
        >
          {LANGUAGES.map((lang) => {
            const active = lang.code === current;
            return (
              <DropdownMenu.Item
                key={lang.code}
                data-language={lang.code}
                onSelect={() => void chooseLanguage(lang.code)}
                className={cn(
                  "flex cursor-pointer items-center justify-between rounded-xl px-3 py-2 text-sm text-slate-600 outline-none " +
                    "data-[highlighted]:bg-slate-50 dark:text-slate-300 dark:data-[highlighted]:bg-slate-800",
                  active && "bg-orange-50 font-bold text-orange-700 dark:bg-orange-500/10 dark:text-orange-400",
                )}
              >
                {lang.label}
                {active && <span className="h-1.5 w-1.5 rounded-full bg-orange-500" aria-hidden="true" />}
              </DropdownMenu.Item>
            );
          })}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
