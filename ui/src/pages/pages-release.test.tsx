// A page that is left gives back what it holds: once it is unmounted no timer
// of its own is left to run, no window or document listener and no back-end
// event subscription stays behind, so nothing keeps its state alive. Each page
// is opened and left twice and the second visit counted: what a library sets
// up once for the whole document (the animation library's resize listener) is
// not the page's.
import { render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ComponentType } from "react";
import { TooltipProvider } from "@/components/ui/tooltip";
import { flush } from "./dashboard/page-test-setup";
import { PAGE_LIST } from "./registry";

const subscriptions = vi.hoisted(() => ({ open: 0 }));

vi.mock("@/lib/bridge", async () => {
  const real = await vi.importActual<typeof import("@/lib/bridge")>("@/lib/bridge");
  const { bridgeModule } = await import("@/lib/fake-bridge");
  return {
    ...real,
    ...bridgeModule,
    listen: async () => {
      subscriptions.open += 1;
      let open = true;
      return async () => {
        if (open) subscriptions.open -= 1;
        open = false;
      };
    },
  };
});

type Target = "window" | "document";
let listening: Record<Target, Map<string, number>>;

function countListeners(target: Target, object: Window | Document) {
  const add = object.addEventListener.bind(object);
  const remove = object.removeEventListener.bind(object);
  vi.spyOn(object, "addEventListener").mockImplementation((type, listener, options) => {
    listening[target].set(type, (listening[target].get(type) ?? 0) + 1);
    add(type, listener, options);
  });
  vi.spyOn(object, "removeEventListener").mockImplementation((type, listener, options) => {
    listening[target].set(type, (listening[target].get(type) ?? 0) - 1);
    remove(type, listener, options);
  });
}

const left = (target: Target) => [...listening[target]].filter(([, n]) => n > 0).map(([type]) => type);

// The shared page set-up (./dashboard/page-test-setup) brings the texts, fake
// timers, a fresh fake bridge and a quiet console.
beforeEach(() => {
  subscriptions.open = 0;
  listening = { window: new Map(), document: new Map() };
});

describe("a page that is left", () => {
  // Every call fails as it would with no back end: each page then shows its
  // error state, which must let go as well as its loaded one.
  it.each(PAGE_LIST.filter((p) => p.load !== undefined).map((p) => [p.id, p] as const))(
    "%s leaves no timer, listener or subscription behind",
    async (_id, entry) => {
      const Page = (await entry.load!()).default as ComponentType<object>;
      const visit = async () => {
        const view = render(
          <TooltipProvider>
            <Page />
          </TooltipProvider>,
        );
        await flush(2_000);
        view.unmount();
        // One-shot timers already started (a toast's, a retry's) may run out.
        await flush(60_000);
      };
      await visit();
      const timersBefore = vi.getTimerCount();
      subscriptions.open = 0;
      countListeners("window", window);
      countListeners("document", document);
      await visit();
      expect(vi.getTimerCount(), "timers still set after the page was left").toBeLessThanOrEqual(timersBefore);
      expect(left("window"), "window listeners still set").toEqual([]);
      expect(left("document"), "document listeners still set").toEqual([]);
      expect(subscriptions.open, "back-end event subscriptions still open").toBe(0);
    },
  );
});
