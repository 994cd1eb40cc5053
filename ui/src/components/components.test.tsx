import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { chooseLanguage } from "@/i18n";
import { useToastStore } from "@/stores/toast-store";
import { ToastStack } from "./toast-stack";
import { Button } from "./ui/button";
import { Dialog, DialogContent, DialogTitle } from "./ui/dialog";
import { ErrorState } from "./ui/error-state";
import { KitButton } from "./ui/kit-button";
import { Progress } from "./ui/progress";
import { Skeleton } from "./ui/skeleton";

afterEach(cleanup);

describe("Button", () => {
  it("while loading is disabled and shows a spinner with the loading text, or its children", () => {
    const cases = [
      { size: "sm" as const, loadingText: "保存中", want: "保存中", px: "14" },
      { size: "md" as const, loadingText: undefined, want: "保存", px: "18" },
    ];
    for (const c of cases) {
      const { container, unmount } = render(
        <Button size={c.size} loading loadingText={c.loadingText} icon={<i data-icon />}>
          保存
        </Button>,
      );
      const button = container.querySelector("button")!;
      expect(button.disabled).toBe(true);
      expect(button.textContent).toBe(c.want);
      expect(container.querySelector("[data-icon]")).toBeNull();
      const spinner = container.querySelector("svg.animate-spin")!;
      expect(spinner.getAttribute("width")).toBe(c.px);
      unmount();
    }
  });

  it("draws the icon after the children when iconPosition is right", () => {
    const { container } = render(
      <>
        <Button icon={<i>I</i>}>text</Button>
        <Button icon={<i>I</i>} iconPosition="right">
          text
        </Button>
      </>,
    );
    const [left, right] = Array.from(container.querySelectorAll("button"));
    expect(left.textContent).toBe("Itext");
    expect(right.textContent).toBe("textI");
  });

  it("lets the caller's classes win where they conflict", () => {
    render(<Button className="h-12 bg-rose-500">x</Button>);
    const cls = screen.getByRole("button").className.split(" ");
    expect(cls).toContain("h-12");
    expect(cls).toContain("bg-rose-500");
    expect(cls).not.toContain("h-11");
    expect(cls).not.toContain("bg-orange-500");
  });
});

describe("KitButton", () => {
  it("with asChild lends its classes and attributes to the child and runs both handlers, the child's first", () => {
    const order: string[] = [];
    render(
      <KitButton asChild size="sm" className="extra" onClick={() => order.push("kit")}>
        <a href="#x" className="own" onClick={() => order.push("child")}>
          link
        </a>
      </KitButton>,
    );
    const link = screen.getByText("link");
    expect(link.tagName).toBe("A");
    expect(link.className).toContain("h-9");
    expect(link.className).toContain("extra");
    expect(link.className).toContain("own");
    fireEvent.click(link);
    expect(order).toEqual(["child", "kit"]);
  });

  it("takes every variant and size; only link has a look of its own, the others take the caller's colours", () => {
    const sizes: [("default" | "sm" | "lg" | "icon") | undefined, string[]][] = [
      [undefined, ["h-10", "px-4", "py-2"]],
      ["sm", ["h-9", "px-3"]],
      ["lg", ["h-11", "px-8"]],
      ["icon", ["h-10", "w-10"]],
    ];
    for (const [size, want] of sizes) {
      const { unmount } = render(<KitButton size={size}>b</KitButton>);
      const cls = screen.getByRole("button").className.split(" ");
      for (const c of want) expect(cls, `${size}: ${c}`).toContain(c);
      expect(cls).toContain("rounded-lg");
      unmount();
    }
    const variants = ["default", "destructive", "outline", "secondary", "ghost"] as const;
    render(
      <>
        <KitButton variant="link">as link</KitButton>
        {variants.map((v) => (
          <KitButton key={v} variant={v} className="border-slate-200">
            {v}
          </KitButton>
        ))}
      </>,
    );
    expect(screen.getByText("as link").className).toContain("hover:underline");
    expect(screen.getByText("as link").className).toContain("underline-offset-4");
    for (const v of variants) {
      const cls = screen.getByText(v).className;
      expect(cls, v).not.toContain("underline");
      expect(cls, v).toContain("border-slate-200");
    }
  });
});

describe("Progress", () => {
  it("is empty without a value, full at 100, and tells assistive technology its value", () => {
    const cases: [number | undefined, string][] = [
      [undefined, "translateX(-100%)"],
      [100, "translateX(0%)"],
      [40, "translateX(-60%)"],
    ];
    for (const [value, transform] of cases) {
      const { container, unmount } = render(<Progress value={value} indicatorClassName="bg-orange-500" />);
      const bar = screen.getByRole("progressbar");
      expect(bar.getAttribute("aria-valuenow")).toBe(String(value ?? 0));
      const indicator = container.querySelector(".bg-orange-500") as HTMLElement;
      expect(indicator.style.transform).toBe(transform);
      unmount();
    }
  });
});

describe("Skeleton", () => {
  it("draws count round pulsing shapes when circle is set", () => {
    const { container } = render(<Skeleton count={3} circle height="h-10" width="w-10" />);
    const bars = container.querySelectorAll(".animate-pulse");
    expect(bars).toHaveLength(3);
    for (const bar of Array.from(bars)) {
      expect(bar.className).toContain("rounded-full");
      expect(bar.className).toContain("h-10");
    }
  });
});

describe("ErrorState", () => {
  it("draws primary and danger actions as such and any other variant as secondary", () => {
    const onClick = vi.fn();
    render(
      <ErrorState
        title="出错了"
        message="读取失败"
        actions={[
          { label: "p", onClick, variant: "primary" },
          { label: "d", onClick, variant: "danger" },
          { label: "o", onClick, variant: "outline" },
          { label: "n", onClick },
        ]}
      />,
    );
    const look = (label: string) => screen.getByText(label).closest("button")!.className;
    expect(look("p")).toContain("bg-orange-500");
    expect(look("d")).toContain("bg-rose-50");
    for (const label of ["o", "n"]) {
      expect(look(label)).toContain("bg-orange-50");
      expect(look(label)).not.toContain("border-2");
    }
    fireEvent.click(screen.getByText("o"));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("ToastStack", () => {
  it("labels a notice's close button in the chosen language, and the button removes it", async () => {
    useToastStore.setState({ toasts: [] });
    render(<ToastStack />);
    act(() => useToastStore.getState().addToast("已导出", "success", 0));
    for (const [lng, label] of [["en-US", "Close notification"], ["zh-CN", "关闭通知"]] as const) {
      await act(() => chooseLanguage(lng));
      expect(screen.getByRole("button", { name: label })).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("button", { name: "关闭通知" }));
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it("folds a tool's output under a notice, and reading or closing it over an open dialog leaves the dialog open", async () => {
    useToastStore.setState({ toasts: [] });
    const onOpenChange = vi.fn();
    render(
      <>
        <ToastStack />
        <Dialog open onOpenChange={onOpenChange}>
          <DialogContent aria-describedby={undefined}>
            <DialogTitle>技能商店</DialogTitle>
          </DialogContent>
        </Dialog>
      </>,
    );
    // The dialog listens for presses outside it from the next turn on.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    act(() => useToastStore.getState().addToast("技能 gog 安装失败", "error", 0, "npm error code EAI_AGAIN\nnpm error syscall getaddrinfo"));
    const details = screen.getByTestId("toast-details") as HTMLDetailsElement;
    expect(details.open).toBe(false);
    expect(details.querySelector("pre")!.textContent).toBe("npm error code EAI_AGAIN\nnpm error syscall getaddrinfo");
    const summary = details.querySelector("summary")!;
    expect(summary.textContent).toBe("查看工具输出");
    // A press as a mouse makes it: down, then the click that the dialog waits for.
    const press = async (target: Element) => {
      fireEvent.pointerDown(target, { button: 0 });
      fireEvent.click(target, { button: 0 });
      await act(async () => {});
    };
    await press(summary);
    await press(screen.getByLabelText("关闭通知"));
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(onOpenChange).not.toHaveBeenCalled();
    // A press beside the dialog elsewhere still closes it.
    await press(document.body);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe("DialogContent", () => {
  it("names its corner's close button in the language shown", async () => {
    const closed = vi.fn();
    render(
      <Dialog open>
        <DialogContent onClose={closed}>
          <DialogTitle>标题</DialogTitle>
        </DialogContent>
      </Dialog>,
    );
    for (const [lng, label] of [["en-US", "Close"], ["zh-CN", "关闭"]] as const) {
      await act(() => chooseLanguage(lng));
      expect(screen.getByRole("button", { name: label })).toBeTruthy();
    }
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(closed).toHaveBeenCalledTimes(1);
  });
});
