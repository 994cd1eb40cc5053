import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Languages } from "lucide-react";
import { useTranslation } from "react-i18next";
import { chooseLanguage, languageButtonLabel, LANGUAGES } from "@/i18n";
import { cn } from "@/components/ui/cn";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";

/** The header's language switch: Chinese or English for the running page. */
export function LanguageMenu() {
  const { t, i18n } = useTranslation();
  const current = i18n.language;
  return (
    <DropdownMenu.Root>
      <Tooltip>
        <TooltipTrigger asChild>
          <DropdownMenu.Trigger asChild>
            <button
              type="button"
              aria-label={t("header.switch_language")}
              data-testid="language-menu"
              className="flex h-10 items-center gap-2 rounded-xl px-3 text-sm font-bold text-slate-500 transition-colors hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white"
            >
              <Languages size={18} aria-hidden="true" />
              <span className="hidden md:inline">{languageButtonLabel(current)}</span>
            </button>
          </DropdownMenu.Trigger>
        </TooltipTrigger>
        <TooltipContent>{t("header.switch_language")}</TooltipContent>
      </Tooltip>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="animate-pop z-50 w-40 rounded-2xl border border-slate-100 bg-white p-1.5 shadow-premium dark:border-slate-800 dark:bg-slate-900"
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
                  active && "bg-orange-50 font-bold text-orange-600 dark:bg-orange-500/10 dark:text-orange-400",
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
