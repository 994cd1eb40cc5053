import { lazy, Suspense, useEffect, useMemo, useState, type ComponentType, type ReactNode } from "react";
import { AnimatePresence, LazyMotion, m } from "framer-motion";
import { PageLoader } from "@/components/page-loader";
import { ToastStack } from "@/components/toast-stack";
import { useTranslation } from "react-i18next";
import { loadPageTexts } from "@/i18n";
import { DASHBOARD_PAGE, pageFor, type DashboardPageProps, type PageEntry } from "@/pages/registry";
import { refreshEnvironment, useEnvironmentStore } from "@/stores/environment";
import { useServiceStatusStore } from "@/stores/service-status";
import { SkillInstallProvider } from "@/stores/skill-install";
import { toast } from "@/stores/toast-store";
import { useUiStore } from "@/stores/ui-store";
import { AppHeader } from "./AppHeader";
import { AppUpdateCard } from "./AppUpdateCard";
import { CoreUpdateBanner } from "./CoreUpdateBanner";
import type { EnvironmentStatus } from "@/lib/commands";
import { Sidebar } from "./Sidebar";
import { SplashScreen } from "./SplashScreen";
import { PLACEHOLDER_VERSION, runStartupSequence, type StartupSinks } from "./startup";

// The animation features are fetched while the splash shows; motion components wait for them.
const loadMotionFeatures = () => import("./motion-features").then((features) => features.default);

/** F1 shows and hides the debug pages; the current page stays as it is. */
function useDebugMenuKey() {
  const { t } = useTranslation();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "F1") {
        return;
      }
      event.preventDefault();
      const ui = useUiStore.getState();
      ui.toggleDebugMenus();
      if (useUiStore.getState().showDebugMenus) {
        toast.success(t("header.descriptions.debug_menus_shown"));
      } else {
        toast.info(t("header.descriptions.debug_menus_hidden"));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [t]);
}

// One lazy component per page loader, made on first use: the page's chunk is
// fetched once, together with the page sections of the texts.
const lazyPages = new WeakMap<object, ComponentType<never>>();
function lazyPage<P>(load: (() => Promise<{ default: ComponentType<P> }>) | undefined) {
  if (load === undefined) {
    return null;
  }
  let page = lazyPages.get(load) as ComponentType<P> | undefined;
  if (page === undefined) {
    page = lazy(async () => (await Promise.all([load(), loadPageTexts()]))[0]) as unknown as ComponentType<P>;
    lazyPages.set(load, page as ComponentType<never>);
  }
  return page;
}

function PageArea({
  pageId,
  environmentStatus,
  refreshEnvironment,
}: {
  pageId: string;
  environmentStatus: EnvironmentStatus | null;
  refreshEnvironment: () => Promise<void>;
}) {
  const entry = pageFor(pageId);
  let page: ReactNode;
  if (entry.id === DASHBOARD_PAGE.id) {
    const Dashboard = lazyPage<DashboardPageProps>(DASHBOARD_PAGE.load);
    page = Dashboard ? <Dashboard envStatus={environmentStatus} onSetupComplete={refreshEnvironment} /> : null;
  } else {
    const Page = lazyPage<object>((entry as PageEntry).load);
    page = Page ? <Page /> : null;
  }
  return (
    <AnimatePresence mode="wait">
      <m.div
        key={pageId}
        data-testid="page-area"
        data-page={entry.id}
        initial={{ opacity: 0, y: 10 }}
        animate={{ opacity: 1, y: 0 }}
        exit={{ opacity: 0, y: -10 }}
        transition={{ duration: 0.2 }}
        className="min-h-full"
      >
        <Suspense fallback={<PageLoader />}>{page}</Suspense>
      </m.div>
    </AnimatePresence>
  );
}

/** The root of the interface: the splash during start-up, then the frame around the current page. */
export function AppRoot() {
  const serviceStatus = useServiceStatusStore((state) => state.status);
  const environmentStatus = useEnvironmentStore((state) => state.status);
  const [drawerOpen, setDrawerOpen] = useState(true);
  const [version, setVersion] = useState(PLACEHOLDER_VERSION);
  const [currentPage, setCurrentPage] = useState("dashboard");
  const [ready, setReady] = useState<true | null>(null);

  const sinks = useMemo<StartupSinks>(
    () => ({
      setServiceStatus: useServiceStatusStore.getState().setStatus,
      setEnvironmentStatus: useEnvironmentStore.getState().setStatus,
      setVersion,
      setReady: () => setReady(true),
    }),
    [],
  );

  // Runs again, with fresh timers, when the real version replaces the placeholder.
  useEffect(() => runStartupSequence(sinks), [sinks, version]);

  // While the splash waits for the back end, fetch what the first page needs.
  useEffect(() => {
    void loadPageTexts();
    void DASHBOARD_PAGE.load?.();
  }, []);

  useDebugMenuKey();

  // For the start-up benchmark: the moment the splash gives way to the frame.
  useEffect(() => {
    if (ready) {
      performance.mark("frame-shown");
    }
  }, [ready]);

  return (
    <LazyMotion features={loadMotionFeatures} strict>
      {ready === null ? (
        <SplashScreen />
      ) : (
        // Installations keep their state while the user changes pages.
        <SkillInstallProvider>
          <div data-testid="frame" className="flex h-screen overflow-hidden bg-slate-50 text-slate-900 dark:bg-slate-950 dark:text-slate-100">
            <Sidebar
              currentPage={currentPage}
              onNavigate={setCurrentPage}
              serviceStatus={serviceStatus}
              drawerOpen={drawerOpen}
              onClose={() => setDrawerOpen(false)}
              version={version}
            />
            <div className="flex min-w-0 flex-1 flex-col">
              <AppHeader currentPage={currentPage} onMenu={() => setDrawerOpen(true)} />
              <CoreUpdateBanner />
              <main className="scroll-container flex-1 p-6">
                <PageArea pageId={currentPage} environmentStatus={environmentStatus} refreshEnvironment={refreshEnvironment} />
              </main>
            </div>
            <AppUpdateCard />
            <ToastStack />
          </div>
        </SkillInstallProvider>
      )}
    </LazyMotion>
  );
}
