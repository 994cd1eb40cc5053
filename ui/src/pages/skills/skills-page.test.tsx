import { act, cleanup, configure, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import { fakeBridge } from "@/lib/fake-bridge";
import { useToastStore } from "@/stores/toast-store";
import SkillsPage from "./SkillsPage";
import { useSkills } from "./useSkills";

vi.mock("@/lib/bridge", async () => (await import("@/lib/fake-bridge")).bridgeModule);

configure({ asyncUtilTimeout: 10000 });
beforeAll(() => loadPageTexts());
beforeEach(() => {
  fakeBridge.reset();
  useToastStore.setState({ toasts: [] });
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

  it("badges a skill of the agent home's folder as bundled, and one of the workspace as built-in, in both languages", async () => {
    fakeBridge
      .answer("get_installed_skills", [skill("weather", "/home/u/.openclaw/skills/weather"), skill("notes", "/home/u/.openclaw/workspace/skills/notes")])
      .answer("get_global_skills_config", { entries: {} });
    render(<SkillsPage />);
    const badge = async (id: string) => {
      const card = await screen.findByTestId(`skill-card-${id}`);
      return card.querySelector("[data-testid=skill-type-badge]")!.textContent;
    };
    expect(await badge("weather")).toBe("捆绑技能");
    expect(await badge("notes")).toBe("内置技能");
    await i18n.changeLanguage("en-US");
    await waitFor(async () => expect(await badge("weather")).toBe("Bundled"));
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
    // The footer's button; the corner's cross is named alike.
    fireEvent.click(screen.getAllByRole("button", { name: "关闭" })[0]);
    fireEvent.click(await screen.findByTestId("skill-configure-plain"));
    await screen.findByTestId("skill-config");
    expect(screen.queryByTestId("skill-config-api-key")).toBeNull();
  });
});

describe("installing a skill", { timeout: 30000 }, () => {
  // What the back end answers when clawhub cannot reach its registry: the
  // tool's lines (twice, with its proxy advice), one of them coloured.
  const refused =
    "网络错误: \u001b[31mNetwork request failed: the registry was unreachable.\u001b[39m fetch failed: connect ECONNREFUSED 127.0.0.1:4873\n" +
    "Check the registry URL, network connection, proxy settings (HTTPS_PROXY, HTTP_PROXY, NO_PROXY), and TLS/certificate configuration.\n" +
    "Error: Network request failed: the registry was unreachable. fetch failed: connect ECONNREFUSED 127.0.0.1:4873\n" +
    "Check the registry URL, network connection, proxy settings (HTTPS_PROXY, HTTP_PROXY, NO_PROXY), and TLS/certificate configuration。请检查网络连接后重试";

  async function storeWithAHeldInstall() {
    let refuse: (e: unknown) => void = () => {};
    fakeBridge
      .answer("get_installed_skills", [])
      .answer("get_global_skills_config", { entries: {} })
      .answer("check_clawhub_installed", true)
      .answer("get_marketplace_skills", [skill("note-taker", "")])
      .hold("install_skill", new Promise((_, reject) => (refuse = reject)));
    render(<SkillsPage />);
    fireEvent.click(await screen.findByTestId("skills-open-store"));
    fireEvent.click(await screen.findByTestId("store-install-note-taker"));
    return (e: unknown) => act(async () => refuse(e));
  }

  it("waits on the store's card and offers nothing on the placeholder, in the page's language, until the install ends", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await i18n.changeLanguage("en-US");
    const refuse = await storeWithAHeldInstall();
    const button = await screen.findByTestId("store-install-note-taker");
    await waitFor(() => expect(button.textContent).toBe("Installing..."));
    expect((button as HTMLButtonElement).disabled).toBe(true);
    expect(button.querySelector(".animate-spin")).not.toBeNull();
    expect(screen.queryByTestId("store-installed-note-taker")).toBeNull();
    // The page's placeholder card: its text in English, every action disabled.
    const card = screen.getByTestId("skill-card-note-taker");
    expect(card.dataset.status).toBe("installing");
    expect(screen.getByTestId("skill-desc-note-taker").textContent).toBe("Installing...");
    const actions = [...card.querySelectorAll("button")];
    expect(actions.length).toBeGreaterThan(0);
    expect(actions.filter((b) => !b.disabled).map((b) => b.title)).toEqual([]);
    await refuse(refused);
    await waitFor(() => expect(screen.getByTestId("store-install-note-taker").textContent).toBe("Install"));
    expect(screen.queryByTestId("skill-card-note-taker")).toBeNull();
  });

  it("keeps a failure until it is closed, naming the skill and the cause in one line, the tool's output folded and plain", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const cases: { language: string; error: string; want: string }[] = [
      {
        language: "zh-CN",
        error: refused,
        want: "技能 note-taker 安装失败：ClawHub 技能库拒绝了连接或没有回应。请检查网络连接或代理设置后重试",
      },
      {
        language: "en-US",
        error: "网络错误: Network request failed: DNS lookup failed. fetch failed: getaddrinfo EAI_AGAIN clawhub.ai\nCheck the registry URL。请检查网络连接后重试",
        want: "The skill note-taker was not installed: The ClawHub registry can't be reached: its address can't be looked up, so this computer may be offline. Check the network connection or the proxy settings, then try again",
      },
      // A refusal the page does not know is told by its first line, without the tool's prefix.
      { language: "zh-CN", error: "安装失败: Skill not found", want: "技能 note-taker 安装失败：Skill not found" },
    ];
    for (const c of cases) {
      useToastStore.setState({ toasts: [] });
      await i18n.changeLanguage(c.language);
      const refuse = await storeWithAHeldInstall();
      await refuse(c.error);
      await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
      const [shown] = useToastStore.getState().toasts;
      expect(shown.type).toBe("error");
      expect(shown.message, c.language).toBe(c.want);
      expect(shown.duration).toBe(0);
      if (c.error.includes("\n")) {
        expect(shown.details).toContain("fetch failed");
        expect(shown.details).not.toContain("\u001b");
      } else {
        expect(shown.details).toBeUndefined();
      }
      cleanup();
    }
  });
});

describe("useSkills", { timeout: 30000 }, () => {
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.type}:${t.message}`);
  const hook = async () => {
    fakeBridge.answer("get_installed_skills", []).answer("get_global_skills_config", { entries: {} });
    const { result } = renderHook(() => useSkills());
    await waitFor(() => expect(result.current.loading).toBe(false));
    return result;
  };

  it("offers every operation of the page's list", async () => {
    const result = await hook();
    expect(Object.keys(result.current)).toEqual([
      "skills", "loading", "error", "stats", "loadSkills", "enableSkill", "disableSkill",
      "installSkill", "uninstallSkill", "checkSkillUpdate", "checkAllUpdates", "refreshSkills",
    ]);
  });

  it("asks the back end for updates and tells each answer, and a refusal, in a toast", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const result = await hook();
    const cases: [() => void, () => Promise<void>, string][] = [
      [() => fakeBridge.answer("check_skill_update", "1.2.0"), () => result.current.checkSkillUpdate("weather"), "info:发现新版本: 1.2.0"],
      [() => fakeBridge.answer("check_skill_update", null), () => result.current.checkSkillUpdate("weather"), "success:已是最新版本"],
      [() => fakeBridge.answer("check_all_skill_updates", ["a", "b"]), () => result.current.checkAllUpdates(), "info:发现 2 个可更新技能"],
      [() => fakeBridge.answer("check_all_skill_updates", []), () => result.current.checkAllUpdates(), "success:所有技能已是最新版本"],
      // The back end offers neither command: its refusal is a text, so the fixed text shows.
      [() => fakeBridge.fail("check_skill_update", "Command check_skill_update not found"), () => result.current.checkSkillUpdate("weather"), "error:检查更新失败"],
      [() => fakeBridge.fail("check_all_skill_updates", "Command check_all_skill_updates not found"), () => result.current.checkAllUpdates(), "error:检查更新失败"],
    ];
    for (const [script, run, want] of cases) {
      useToastStore.setState({ toasts: [] });
      script();
      await act(run);
      expect(toasts(), want).toEqual([want]);
    }
    expect(fakeBridge.calls.filter((c) => c.name === "check_skill_update").at(-1)).toEqual({ name: "check_skill_update", args: { skillId: "weather" } });
    expect(console.error).toHaveBeenCalledWith("Failed to check update for skill weather:", "Command check_skill_update not found");
    expect(console.error).toHaveBeenCalledWith("Failed to check all skill updates:", "Command check_all_skill_updates not found");
  });
});
