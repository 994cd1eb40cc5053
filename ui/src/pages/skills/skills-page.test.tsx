import { cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import SkillsPage from "./SkillsPage";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => {
  fakeBridge.reset();
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await i18n.changeLanguage("zh-CN");
});

const skill = (id: string, path: string) => ({
  id, name: id, description: "d", version: null, author: null, tags: null, icon: null, path, content: null,
});

describe("skills page", { timeout: 30000 }, () => {
  it("labels the third count card with the bundled skills in both languages", async () => {
    fakeBridge
      .answer("get_installed_skills", [skill("weather", "/home/u/.openclaw/skills/weather"), skill("notes", "/home/u/.openclaw/workspace/skills/notes")])
      .answer("get_global_skills_config", { entries: {} });
    render(<SkillsPage />);
    await waitFor(() => expect(screen.getByTestId("skills-count-built-in").textContent).toBe("1"));
    expect(screen.getByTestId("skills-stat-built-in").textContent).toBe("1捆绑技能");
    await i18n.changeLanguage("en-US");
    await waitFor(() => expect(screen.getByTestId("skills-stat-built-in").textContent).toBe("1Bundled"));
  });

  it("shows a skill's API key as the back end sends it, masked, in its configuration", async () => {
    fakeBridge
      .answer("get_installed_skills", [skill("weather", "/home/u/.openclaw/skills/weather"), skill("plain", "/home/u/.openclaw/skills/plain")])
      .answer("get_global_skills_config", {
        entries: {
          weather: { enabled: true, api_key: "***", env: { WEATHER_REGION: "eu" } },
          plain: { enabled: true, api_key: "", env: {} },
        },
      });
    render(<SkillsPage />);
    fireEvent.click(await screen.findByTestId("skill-configure-weather"));
    const key = await screen.findByTestId("skill-config-api-key");
    expect(key.textContent).toBe("API 密钥***");
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    fireEvent.click(await screen.findByTestId("skill-configure-plain"));
    await screen.findByTestId("skill-config");
    expect(screen.queryByTestId("skill-config-api-key")).toBeNull();
  });
});
