// The header's language menu and the reload button's tooltip: the drop-down
// and tooltip primitives they need load after the start-up script.
import { useTranslation } from "react-i18next";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/components/ui/tooltip";
import { ReloadButton } from "./header-buttons";
import { LanguageMenu } from "./LanguageMenu";

export default function HeaderTools() {
  const { t } = useTranslation();
  return (
    <>
      <LanguageMenu />
      <Tooltip>
        <TooltipTrigger asChild>
          <ReloadButton />
        </TooltipTrigger>
        <TooltipContent>{t("header.refresh")}</TooltipContent>
      </Tooltip>
    </>
  );
}
