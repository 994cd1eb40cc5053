import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SkillInstallProvider, useSkillInstall } from "./skill-install";

afterEach(() => vi.useRealTimers());

const installs = () => renderHook(() => useSkillInstall(), { wrapper: SkillInstallProvider }).result;

describe("skill installations", () => {
  it("follows an installation from its start to its end, a new map at each change", () => {
    vi.useFakeTimers({ now: 1_000 });
    const r = installs();
    act(() => r.current.startInstallation("gog", "Gog"));
    const started = r.current.installations;
    expect(started.get("gog")).toEqual({ skillId: "gog", skillName: "Gog", progress: 0, status: "installing", startTime: 1_000 });
    expect(r.current.isInstalling("gog")).toBe(true);
    for (const [given, stored] of [[150.4, 100], [-3, 0], [42.5, 43]]) {
      act(() => r.current.updateProgress("gog", given));
      expect(r.current.getProgress("gog"), String(given)).toBe(stored);
    }
    expect(r.current.installations).not.toBe(started);
    vi.setSystemTime(5_000);
    act(() => r.current.completeInstallation("gog"));
    expect(r.current.installations.get("gog")).toMatchObject({ progress: 100, status: "completed", endTime: 5_000 });
    expect(r.current.isInstalling("gog")).toBe(false);

    act(() => r.current.startInstallation("bad", "Bad"));
    act(() => r.current.failInstallation("bad", "安装失败: 未知错误"));
    expect(r.current.installations.get("bad")).toMatchObject({ status: "error", error: "安装失败: 未知错误", endTime: 5_000 });
    // A restart replaces the earlier record.
    act(() => r.current.startInstallation("bad", "Bad"));
    expect(r.current.installations.get("bad")).toEqual({ skillId: "bad", skillName: "Bad", progress: 0, status: "installing", startTime: 5_000 });

    act(() => r.current.clearInstallation("gog"));
    expect([...r.current.installations.keys()]).toEqual(["bad"]);
    act(() => r.current.clearAll());
    expect(r.current.installations.size).toBe(0);
  });

  it("changes nothing for a skill without a record", () => {
    const r = installs();
    const before = r.current.installations;
    act(() => {
      r.current.updateProgress("none", 50);
      r.current.completeInstallation("none");
      r.current.failInstallation("none", "x");
      r.current.clearInstallation("none");
      r.current.clearAll();
    });
    expect(r.current.installations).toBe(before);
    expect(r.current.getProgress("none")).toBe(0);
    expect(r.current.isInstalling("none")).toBe(false);
  });
});
