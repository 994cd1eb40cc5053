import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import "@/i18n";
import shell from "../../index.html?raw";
import { SplashScreen } from "./SplashScreen";

// The outline of a splash: each element's tag, classes, its other attributes
// (the logo's drawing and its label) and text. Style and data attributes are
// the component's own (its pulse phase, which splash it is).
function outline(el: Element): string {
  const attributes = [...el.attributes]
    .filter((a) => a.name !== "class" && a.name !== "style" && !a.name.startsWith("data-"))
    .map((a) => `${a.name}=${a.value}`)
    .sort()
    .join(" ");
  const text = el.children.length === 0 ? (el.textContent ?? "").trim() : "";
  return `<${el.tagName.toLowerCase()}.${el.getAttribute("class") ?? ""}[${attributes}]>${text}${[...el.children].map(outline).join("")}`;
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
    expect(outline(fromShell!)).toContain("aria-label=Tarnwick");
    expect(outline(fromShell!)).toContain("d=M74 14V34M90 14L74 25M79 22L90 34");
  });
});
