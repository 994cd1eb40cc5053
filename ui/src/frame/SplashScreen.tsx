import { useTranslation } from "react-i18next";
const clawLogo = "/claw.svg";

/** Shown instead of the frame while the start-up sequence runs. */
export function SplashScreen() {
  const { t } = useTranslation();
  return (
    <div data-testid="splash" className="fixed inset-0 flex flex-col items-center justify-center gap-6 bg-white">
      <div className="flex h-24 w-24 animate-pulse items-center justify-center rounded-3xl bg-brand-gradient shadow-lg shadow-orange-500/30">
        <img src={clawLogo} alt="Tarnwick" className="h-16 w-16 brightness-0 invert" />
      </div>
      <p className="animate-pulse font-bold text-slate-600">{t("common.loading")}</p>
    </div>
  );
}
