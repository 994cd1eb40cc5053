import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "@/i18n";
import "./index.css";
import { AppRoot } from "@/frame/AppRoot";
import { startPulse } from "@/lib/pulse";

startPulse();

// The text set-up above runs before anything is rendered.
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
