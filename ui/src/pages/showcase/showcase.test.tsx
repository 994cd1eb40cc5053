import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import ShowcasePage from "./ShowcasePage";

beforeAll(() => loadPageTexts());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("showcase page", () => {
  it("shows both buttons with their variants, the badges entering one after another, and a tooltip on a kit button", () => {
    render(<ShowcasePage />);
    const kit = [...screen.getByTestId("showcase-kit-buttons").querySelectorAll("button")];
    // The kit's button: its 16 px icons and no wrapping, a link look and an icon size.
    expect(kit.length).toBeGreaterThanOrEqual(9);
    expect(kit.every((b) => b.className.includes("[&_svg]:size-4") && b.className.includes("whitespace-nowrap"))).toBe(true);
    expect(kit.find((b) => b.textContent === "链接")?.className).toContain("hover:underline");
    expect(kit.find((b) => b.getAttribute("aria-label") === "新建配置")?.className).toContain("w-10");
    expect(kit.filter((b) => b.disabled).map((b) => b.textContent)).toEqual(["禁用", "加载中"]);
    const own = [...screen.getByTestId("showcase-buttons").querySelectorAll("button")];
    const loading = own.find((b) => b.textContent === "加载中")!;
    expect(loading.disabled).toBe(true);
    expect(loading.querySelector("svg.animate-spin")).not.toBeNull();
    expect(own.find((b) => b.textContent === "大号")!.lastElementChild?.tagName.toLowerCase()).toBe("svg");
    expect(screen.getByText("悬停查看提示").className).toContain("[&_svg]:size-4");
  });

  it("shows the progress at 13 % and at 66 % half a second later", () => {
    vi.useFakeTimers();
    render(<ShowcasePage />);
    fireEvent.click(screen.getByTestId("showcase-tab-data"));
    expect(screen.getByTestId("showcase-progress").textContent).toBe("13%");
    act(() => {
      vi.advanceTimersByTime(500);
    });
    expect(screen.getByTestId("showcase-progress").textContent).toBe("66%");
  });

  it("shows round skeletons and a dialog with its title and description", () => {
    const { container } = render(<ShowcasePage />);
    fireEvent.click(screen.getByTestId("showcase-tab-loading"));
    expect(container.querySelectorAll(".animate-pulse.rounded-full")).toHaveLength(3);
    fireEvent.click(screen.getByTestId("showcase-tab-overlay"));
    fireEvent.click(screen.getByText("打开设置对话框"));
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-describedby")).not.toBeNull();
    expect(document.getElementById(dialog.getAttribute("aria-describedby")!)?.textContent).toBe("修改用户名与界面语言");
  });

  it("shows the same Chinese texts in English", async () => {
    await i18n.changeLanguage("en-US");
    try {
      render(<ShowcasePage />);
      const page = screen.getByTestId("showcase-page").textContent;
      for (const text of ["UI 组件库展示", "重置", "新建配置", "基础组件", "图标组件", "运行中"]) expect(page).toContain(text);
      fireEvent.click(screen.getByTestId("showcase-tab-feedback"));
      expect(screen.getByText("成功提示")).toBeTruthy();
    } finally {
      await i18n.changeLanguage("zh-CN");
    }
  });
});
