import { useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { ClawMark } from "@/components/claw-mark";

// The pulse keeps the phase of the shell's splash: both count from the page's time origin.
function pulsePhase(): CSSProperties {
  return { animationDelay: `-${Math.round(performance.now() % 2000)}ms` };
}

/**
 * Shown instead of the frame while the start-up sequence runs. The page shell
 * (index.html) draws the same markup, with the look in its inline style, before
 * any script has run; this component replaces it without a visible change.
 */
export function SplashScreen() {
  const { t } = useTranslation();
  const [phase] = useState(pulsePhase);
  return (
    <div data-testid="splash" data-splash="component" className="shell-splash">
      <div className="shell-splash-logo" style={phase}>
        <ClawMark label="Tarnwick" />
      </div>
      <p className="shell-splash-text" style={phase}>
        {t("common.loading")}
      </p>
    </div>
  );
}
