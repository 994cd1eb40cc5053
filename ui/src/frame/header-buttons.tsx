// The header's language and reload buttons as drawn. The header shows them
// bare while its menu and tooltips (HeaderTools, a chunk of its own) load.
import { forwardRef, type ButtonHTMLAttributes } from "react";
import { Languages, RefreshCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { languageButtonLabel } from "@/i18n";

type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement>;

export const LanguageButton = forwardRef<HTMLButtonElement, ButtonProps>(function LanguageButton(props, ref) {
  const { t, i18n } = useTranslation();
  return (
    <button
      ref={ref}
      type="button"
      aria-label={t("header.switch_language")}
      className="flex h-10 items-center gap-2 rounded-xl px-3 text-sm font-bold text-slate-500 transition-colors hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white"
      {...props}
    >
      <Languages size={18} aria-hidden="true" />
      <span className="hidden md:inline">{languageButtonLabel(i18n.language)}</span>
    </button>
  );
});

export const ReloadButton = forwardRef<HTMLButtonElement, ButtonProps>(function ReloadButton(props, ref) {
  const { t } = useTranslation();
  return (
    <button
      ref={ref}
      type="button"
      aria-label={t("header.refresh")}
      data-testid="reload"
      onClick={() => window.location.reload()}
      className="flex h-10 w-10 items-center justify-center rounded-xl text-slate-500 transition-colors hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800"
      {...props}
    >
      <RefreshCw size={18} aria-hidden="true" />
    </button>
  );
});
