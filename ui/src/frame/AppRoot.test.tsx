import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { FlaskConical, LayoutDashboard } from "lucide-react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "@/i18n";
import { TooltipProvider } from "@/components/ui/tooltip";
import { useTranslation } from "react-i18next";
import { useContext, type ReactNode } from "react";
import { DASHBOARD_PAGE, PAGE_ICONS, PAGE_LIST, pageFor, pageIcon, type DashboardPageProps } from "@/pages/registry";
import { useServiceStatusStore } from "@/stores/service-status";
import { SkillInstallContext } from "@/stores/skill-install";
import { useToastStore } from "@/stores/toast-store";
import { useUiStore } from "@/stores/ui-store";
import { AppHeader } from "./AppHeader";
import { AppRoot } from "./AppRoot";
import { fakeBridge } from "@/lib/fake-bridge";
import { STATUS_POLL_MS } from "./startup";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);
// The dashboard polls on its own; these tests count the frame's calls alone.
vi.mock("@/pages/dashboard/DashboardPage", () => ({ default: () => null }));

const initialUi = useUiStore.getState();
const initialToasts = useToastStore.getState();
const initialStatus = useServiceStatusStore.getState();
const STATUS = { running: true, pid: 42, port: 18789, uptime_seconds: 5, memory_mb: 80, cpu_percent: null, latency_ms: 1, active_sessions: 0 };
const ENV = { node_installed: true, node_version: "v24", node_version_ok: true, openclaw_installed: true, openclaw_version: "2026.3.13", config_dir_exists: true, ready: true, os: "linux" };

function scriptBackend(version: string) {
  fakeBridge
    .answer("get_service_status", STATUS)
    .answer("plugin:updater|check", null)
    .answer("check_openclaw_update", { update_available: false, current_version: null, latest_version: null, error: null })
    .answer("check_app_update", { update_available: false })
    .answer("plugin:app|version", version)
    .answer("check_environment", ENV);
}

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const sidebarEntries = () =>
  Array.from(screen.getByTestId("sidebar").querySelectorAll("nav button")).map((b) => b.getAttribute("data-page"));

beforeEach(() => {
  vi.useFakeTimers();
  fakeBridge.reset();
  useUiStore.setState(initialUi, true);
  useToastStore.setState(initialToasts, true);
  useServiceStatusStore.setState(initialStatus, true);
  for (const level of ["log", "debug", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("AppRoot start-up", () => {
  it("runs the sequence again when the real version replaces the placeholder, with fresh timers", async () => {
    scriptBackend("1.0.2");
    render(<AppRoot />);
    expect(screen.getByTestId("splash")).toBeTruthy();
    await flush();
    expect(screen.queryByTestId("splash")).toBeNull();
    // One run per version: the placeholder's and the real one's.
    for (const name of ["get_service_status", "plugin:app|version", "check_environment", "check_openclaw_update"]) {
      expect(fakeBridge.count(name), name).toBe(2);
    }
    expect(screen.getByTestId("sidebar").textContent).toContain("版本: v1.0.2");

    // The first run's timers were stopped: one poll and one manager check per period.
    const polls = fakeBridge.count("get_service_status");
    const checks = fakeBridge.count("check_app_update");
    await flush(1_000);
    expect(fakeBridge.count("check_app_update")).toBe(checks + 1);
    await flush(STATUS_POLL_MS - 1_000);
    expect(fakeBridge.count("get_service_status")).toBe(polls + 1);
  });

  it("runs once when the real version equals the placeholder", async () => {
    scriptBackend("1.0.1");
    render(<AppRoot />);
    await flush();
    expect(fakeBridge.count("get_service_status")).toBe(1);
    expect(fakeBridge.count("plugin:app|version")).toBe(1);
  });

  it("outside the desktop shell shows the frame at once, offline on port 18789, and calls nothing", async () => {
    fakeBridge.desktop = false;
    render(<AppRoot />);
    await flush(10_000);
    expect(screen.queryByTestId("splash")).toBeNull();
    const card = screen.getByTestId("status-card").textContent;
    expect(card).toContain("核心暂未启动");
    expect(card).toContain("18789");
    expect(fakeBridge.calls).toEqual([]);
  });

  it("shows the gateway as ready once the status says running", async () => {
    scriptBackend("1.0.1");
    render(<AppRoot />);
    await flush();
    expect(screen.getByTestId("status-card").textContent).toContain("推理端已就绪");
  });
});

describe("AppRoot F1 and the sidebar", () => {
  it("F1 lists the debug pages between the others and hides them again, with a toast each time", async () => {
    fakeBridge.desktop = false;
    render(<AppRoot />);
    await flush();
    const always = ["dashboard", "chat", "skills", "scheduled", "ai", "channels", "logs", "settings"];
    expect(sidebarEntries()).toEqual(always);

    fireEvent.keyDown(window, { key: "F1" });
    await flush();
    expect(sidebarEntries()).toEqual([
      "dashboard", "chat", "skills", "scheduled", "cost", "ai", "channels", "testing", "showcase", "logs", "settings",
    ]);

    // A debug page that is open stays open after its entry disappears.
    fireEvent.click(screen.getByText("成本预算"));
    await flush(500);
    fireEvent.keyDown(window, { key: "F1" });
    await flush();
    expect(sidebarEntries()).toEqual(always);
    expect(screen.getByTestId("page-title").textContent).toBe("成本预算");

    expect(useToastStore.getState().toasts.map((t) => [t.type, t.message])).toEqual([
      ["success", "调试菜单已显示"],
      ["info", "调试菜单已隐藏"],
    ]);
  });

  it("F1's default action is suppressed and other keys do nothing", async () => {
    fakeBridge.desktop = false;
    render(<AppRoot />);
    await flush();
    const other = new KeyboardEvent("keydown", { key: "F2", cancelable: true });
    const f1 = new KeyboardEvent("keydown", { key: "F1", cancelable: true });
    act(() => {
      window.dispatchEvent(other);
      window.dispatchEvent(f1);
    });
    expect(other.defaultPrevented).toBe(false);
    expect(f1.defaultPrevented).toBe(true);
    expect(useUiStore.getState().showDebugMenus).toBe(true);
  });
});

describe("AppRoot pages", () => {
  it("wraps the pages in the skill-installation context once the splash is gone", async () => {
    vi.useRealTimers();
    scriptBackend("1.0.1");
    function Dashboard() {
      return useContext(SkillInstallContext) ? <p>skill installations kept</p> : null;
    }
    DASHBOARD_PAGE.load = async () => ({ default: Dashboard });
    try {
      render(<AppRoot />);
      expect(screen.getByTestId("splash")).toBeTruthy();
      expect(await screen.findByText("skill installations kept")).toBeTruthy();
    } finally {
      delete DASHBOARD_PAGE.load;
    }
  });

  it("shows the page loader until the page's chunk and the page texts are in, then the page", async () => {
    vi.useRealTimers();
    scriptBackend("1.0.2");
    let arrive: (page: { default: (props: DashboardPageProps) => ReactNode }) => void = () => {};
    function Dashboard({ envStatus }: DashboardPageProps) {
      const { t } = useTranslation();
      return <p>{`${t("dashboard.status")} ${envStatus?.os ?? ""}`}</p>;
    }
    DASHBOARD_PAGE.load = () => new Promise((resolve) => (arrive = resolve));
    try {
      render(<AppRoot />);
      await screen.findByTestId("frame");
      expect(screen.getByTestId("page-area").querySelector("[data-testid=page-loader]")).not.toBeNull();
      arrive({ default: Dashboard });
      // The page draws a text of the page sections, which came with it, and the frame's properties.
      expect(await screen.findByText("服务状态 linux")).toBeTruthy();
      expect(screen.queryByTestId("page-loader")).toBeNull();
    } finally {
      delete DASHBOARD_PAGE.load;
    }
  });
});

describe("AppHeader", () => {
  it("titles pages by their id, the language test included", () => {
    vi.useRealTimers();
    render(
      <TooltipProvider>
        <AppHeader currentPage="language-test" onMenu={() => {}} />
      </TooltipProvider>,
    );
    expect(screen.getByTestId("page-title").textContent).toBe("语言测试");
    expect(screen.getByTestId("page-description").textContent).toBe("语言支持测试页面");
    // Its page area is the dashboard's; its icon the flask.
    expect(pageFor("language-test").id).toBe("dashboard");
    expect(pageFor("no-such-page").id).toBe("dashboard");
    expect(pageIcon("language-test")).toBe(FlaskConical);
    expect(pageIcon("no-such-page")).toBe(LayoutDashboard);
    // The header's record: the sidebar's icon per id, and the flask for the
    // language test; a name of an object's own machinery is no page.
    expect(PAGE_ICONS).toEqual({
      ...Object.fromEntries(PAGE_LIST.map((p) => [p.id, p.icon])),
      "language-test": FlaskConical,
    });
    expect(PAGE_ICONS.showcase).toBe(FlaskConical);
    for (const id of ["constructor", "toString", "__proto__"]) {
      expect(pageIcon(id), id).toBe(LayoutDashboard);
    }
  });

  it("keeps a long description whole in a wrapping line, with the full texts as tooltips", () => {
    vi.useRealTimers();
    render(<AppHeader currentPage="cost" onMenu={() => {}} />);
    const description = screen.getByTestId("page-description");
    expect(description.className).toContain("line-clamp-2");
    expect(description.className).not.toContain("truncate");
    expect(description.title).toBe(description.textContent);
    expect(screen.getByTestId("page-title").title).toBe(screen.getByTestId("page-title").textContent);
  });

  it("tells the user when the web console could not be opened at all, and only then", async () => {
    vi.useRealTimers();
    const messages = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);
    render(<AppHeader currentPage="dashboard" onMenu={() => {}} />);
    const button = screen.getByTestId("web-backend");

    fakeBridge.answer("get_openclaw_dashboard_url", "http://127.0.0.1:18789/chat?token=t").answer("plugin:shell|open", null);
    await act(async () => fireEvent.click(button));
    expect(messages()).toEqual([]);

    fakeBridge.reset();
    fakeBridge.fail("get_openclaw_dashboard_url", "offline").fail("plugin:shell|open", "cannot open http://h/?token=secret&x=1: no handler");
    await act(async () => fireEvent.click(button));
    expect(messages()).toEqual(["error:打开网页版后台失败: cannot open http://h/?token=***&x=1: no handler"]);
    expect(button.hasAttribute("disabled")).toBe(false);
  });
});
