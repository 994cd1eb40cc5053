import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chooseLanguage } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { RELEASE_PAGE } from "@/stores/app-update";
import { useUiStore } from "@/stores/ui-store";
import { AppUpdateCard } from "./AppUpdateCard";

vi.mock("@/lib/bridge", async () => ({ ...(await import("@/lib/fake-bridge")).bridgeModule, Channel: class {} }));

const initialUi = useUiStore.getState();

beforeEach(() => {
  fakeBridge.reset();
  useUiStore.setState(initialUi, true);
  useUiStore.getState().setAppUpdateInfo({ update_available: true, latest_version: "1.0.3", release_date: "", release_notes: "" });
});
afterEach(async () => {
  cleanup();
  await chooseLanguage("zh-CN");
});

describe("the manager's update card", () => {
  it("names its close button in the language shown, and closing takes the offer away", async () => {
    render(<AppUpdateCard />);
    for (const [lng, label] of [["en-US", "Close"], ["zh-CN", "关闭"]] as const) {
      await act(() => chooseLanguage(lng));
      expect(screen.getByRole("button", { name: label })).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(useUiStore.getState().appUpdateInfo).toBeNull();
  });

  it("opens the release page outside the window for a download by hand, a refusal leaving the card as it is", async () => {
    render(<AppUpdateCard />);
    await act(async () => fireEvent.click(screen.getByText("手动下载")));
    expect(fakeBridge.calls).toEqual([{ name: "plugin:shell|open", args: { path: RELEASE_PAGE } }]);
    expect(screen.getByTestId("app-update-card")).toBeTruthy();
  });
});
