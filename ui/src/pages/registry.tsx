// The pages of the interface, in sidebar order. A page plugs in by giving its
// entry a loader, a dynamic import of the page's own module:
//   load: () => import("./chat/ChatPage"),
// so that each page (with the heavy libraries only it uses) is a chunk of its
// own, fetched when the page first opens. An entry without one shows an empty
// page area.
import type { ComponentType } from "react";
import {
  Bot,
  CalendarClock,
  Coins,
  FlaskConical,
  LayoutDashboard,
  MessageCircle,
  MessageSquare,
  ScrollText,
  Settings,
  Sparkles,
  type LucideIcon,
} from "lucide-react";
import type { DashboardPageProps } from "./dashboard/props";

export type PageId =
  | "dashboard"
  | "chat"
  | "skills"
  | "scheduled"
  | "cost"
  | "ai"
  | "channels"
  | "testing"
  | "showcase"
  | "logs"
  | "settings";

export type { DashboardPageProps } from "./dashboard/props";

/** A page module's default export is the page. */
export type PageLoader<Props = object> = () => Promise<{ default: ComponentType<Props> }>;

export interface PageEntry {
  id: PageId;
  icon: LucideIcon;
  /** Listed only while the debug pages are shown (F1). */
  debugOnly: boolean;
  load?: PageLoader;
}

export interface DashboardEntry extends Omit<PageEntry, "load"> {
  load?: PageLoader<DashboardPageProps>;
}

export const DASHBOARD_PAGE: DashboardEntry = {
  id: "dashboard",
  icon: LayoutDashboard,
  debugOnly: false,
  load: () => import("./dashboard/DashboardPage"),
};

export const PAGE_LIST: readonly (PageEntry | DashboardEntry)[] = [
  DASHBOARD_PAGE,
  { id: "chat", icon: MessageCircle, debugOnly: false, load: () => import("./chat/ChatPage") },
  { id: "skills", icon: Sparkles, debugOnly: false, load: () => import("./skills/SkillsPage") },
  { id: "scheduled", icon: CalendarClock, debugOnly: false, load: () => import("./scheduled/ScheduledTasksPage") },
  { id: "cost", icon: Coins, debugOnly: true, load: () => import("./cost/CostPage") },
  { id: "ai", icon: Bot, debugOnly: false, load: () => import("./ai/AiConfigPage") },
  { id: "channels", icon: MessageSquare, debugOnly: false, load: () => import("./channels/ChannelsPage") },
  { id: "testing", icon: FlaskConical, debugOnly: true, load: () => import("./testing/TestingPage") },
  { id: "showcase", icon: FlaskConical, debugOnly: true, load: () => import("./showcase/ShowcasePage") },
  { id: "logs", icon: ScrollText, debugOnly: false, load: () => import("./logs/LogsPage") },
  { id: "settings", icon: Settings, debugOnly: false, load: () => import("./settings/SettingsPage") },
];

/** The entries the sidebar lists, in order. */
export function listedPages(showDebugMenus: boolean): readonly (PageEntry | DashboardEntry)[] {
  return PAGE_LIST.filter((p) => showDebugMenus || !p.debugOnly);
}

/** The entry whose page is shown for `id`: the dashboard for ids not in the list. */
export function pageFor(id: string): PageEntry | DashboardEntry {
  return PAGE_LIST.find((p) => p.id === id) ?? DASHBOARD_PAGE;
}

/** The header's icons by page id: each listed page's sidebar icon, and the flask for the language test. */
export const PAGE_ICONS: Readonly<Record<string, LucideIcon>> = Object.freeze({
  ...Object.fromEntries(PAGE_LIST.map((p) => [p.id, p.icon])),
  "language-test": FlaskConical,
});

/** The header's icon for `id`: its entry of PAGE_ICONS, the dashboard's for any other id. */
export function pageIcon(id: string): LucideIcon {
  return Object.hasOwn(PAGE_ICONS, id) ? PAGE_ICONS[id] : DASHBOARD_PAGE.icon;
}
