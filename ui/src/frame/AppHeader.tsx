import { lazy, Suspense, useState } from "react";
import { ExternalLink, Menu } from "lucide-react";
import { useTranslation } from "react-i18next";
import { pageDescriptionKey, pageTitleKey } from "@/i18n";
import { Button } from "@/components/ui/button";
import { pageIcon } from "@/pages/registry";
import { toast } from "@/stores/toast-store";
import { LanguageButton, ReloadButton } from "./header-buttons";
import { openWebBackend } from "./web-backend";

const HeaderTools = lazy(() => import("./HeaderTools"));

// The same buttons, without their menu and tooltips, until HeaderTools has loaded.
function HeaderToolsPlaceholder() {
  return (
    <>
      <LanguageButton data-testid="language-menu-placeholder" />
      <ReloadButton />
    </>
  );
}

export interface AppHeaderProps {
  currentPage: string;
  onMenu: () => void;
}

export function AppHeader({ currentPage, onMenu }: AppHeaderProps) {
  const { t } = useTranslation();
  const [opening, setOpening] = useState(false);
  const Icon = pageIcon(currentPage);
  const title = t(pageTitleKey(currentPage));
  const description = t(pageDescriptionKey(currentPage), { defaultValue: "" });

  const onWebBackend = async () => {
    setOpening(true);
    try {
      const failure = await openWebBackend();
      if (failure !== null) {
        toast.error(t("header.web_backend_failed", { error: failure }));
      }
    } finally {
      setOpening(false);
    }
  };

  return (
    <header
      data-testid="app-header"
      className="flex h-20 shrink-0 items-center justify-between gap-4 border-b border-slate-100 bg-white/80 px-6 backdrop-blur dark:border-slate-800 dark:bg-slate-900/80"
    >
      <div className="flex min-w-0 items-center gap-4">
        <button
          type="button"
          onClick={onMenu}
          className="rounded-xl p-2 text-slate-500 dark:text-slate-400 hover:bg-slate-100 md:hidden"
        >
          <Menu size={20} aria-hidden="true" />
        </button>
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-orange-50 text-orange-500 dark:bg-orange-500/10">
          <Icon size={20} aria-hidden="true" />
        </div>
        {/* A narrow header wraps the description onto a second line; whatever
            still does not fit ends in an ellipsis, with the whole text as tooltip. */}
        <div className="min-w-0">
          <h1 data-testid="page-title" title={title} className="truncate text-lg font-black text-slate-900 dark:text-white">
            {title}
          </h1>
          <p
            data-testid="page-description"
            title={description || undefined}
            className="line-clamp-2 break-words text-xs font-medium text-slate-500 dark:text-slate-400"
          >
            {description}
          </p>
        </div>
      </div>
      {/* The notices stand just left of these controls (components/toast-stack). */}
      <div className="flex shrink-0 items-center gap-2" data-notice-anchor="" data-testid="header-tools">
        <Suspense fallback={<HeaderToolsPlaceholder />}>
          <HeaderTools />
        </Suspense>
        <Button
          size="sm"
          data-testid="web-backend"
          icon={<ExternalLink size={14} aria-hidden="true" />}
          loading={opening}
          loadingText={t("header.opening")}
          onClick={() => void onWebBackend()}
        >
          {t("header.web_backend")}
        </Button>
      </div>
    </header>
  );
}
