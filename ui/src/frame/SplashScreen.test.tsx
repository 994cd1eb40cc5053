import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import "@/i18n";
import shell from "../../index.html?raw";
import { SplashScreen } from "./SplashScreen";

// The outline of a splash: each element's tag, classes, image source and text.
function outline(el: Element): string {
  const img = el.getAttribute("src") ? `[${el.getAttribute("src")}|${el.getAttribute("alt")}]` : "";
  const text = el.children.length === 0 ? (el.textContent ?? "").trim() : "";
  return `<${el.tagName.toLowerCase()}.${el.className}${img}>${text}${[...el.children].map(outline).join("")}`;
}

describe("SplashScreen", () => {
  it("draws exactly the splash that the page shell draws before the script runs", () => {
    const page = new DOMParser().parseFromString(shell, "text/html");
    const fromShell = page.querySelector("#root > [data-testid=splash]");
    expect(fromShell).not.toBeNull();
    expect(page.querySelector("#root")!.children).toHaveLength(1);
    const { container } = render(<SplashScreen />);
    expect(outline(container.firstElementChild!)).toBe(outline(fromShell!));
    expect(outline(fromShell!)).toContain("加载中");
  });
});
