import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import i18n, { loadPageTexts } from "@/i18n";
import {
  appendPiece,
  failSend,
  shownText,
  finishReply,
  historyMessages,
  listedSessions,
  stripToolChatter,
  type ChatSession,
  type ChatTokenPayload,
} from "./chat-logic";

// A stand-in bridge: scripted answers, held chat calls, and a way to send
// "chat-token" events as the back end does.
const backend = vi.hoisted(() => {
  const state = {
    answers: new Map<string, unknown>(),
    calls: [] as { name: string; args?: Record<string, unknown> }[],
    pendingChats: [] as { resolve: (v: unknown) => void; reject: (e: unknown) => void }[],
    listener: undefined as undefined | ((e: { payload: unknown }) => void),
  };
  return state;
});

vi.mock("@/lib/bridge", async () => {
  const { ApiClient } = await import("@/lib/api-client");
  const invoke = async (name: string, args?: Record<string, unknown>) => {
    backend.calls.push({ name, args });
    if (name === "chat_with_agent") {
      return new Promise((resolve, reject) => backend.pendingChats.push({ resolve, reject }));
    }
    if (!backend.answers.has(name)) throw `Command ${name} not found`;
    return backend.answers.get(name);
  };
  return {
    isDesktopShell: () => true,
    invoke,
    api: new ApiClient(invoke as never),
    listen: async (_event: string, handler: (e: { payload: unknown }) => void) => {
      backend.listener = handler;
      return () => {
        backend.listener = undefined;
      };
    },
  };
});

const { default: ChatPage } = await import("./ChatPage");
const { useServiceStatusStore } = await import("@/stores/service-status");
const initialStatus = useServiceStatusStore.getState();

const token = (payload: ChatTokenPayload) => act(() => backend.listener?.({ payload }));
const flush = () => act(async () => {});
// Opens the page, sends `message` with the button and answers the session it went to.
const sendOnNewPage = async (message: string) => {
  render(<ChatPage />);
  await flush();
  fireEvent.change(screen.getByTestId("chat-input"), { target: { value: message } });
  fireEvent.click(screen.getByTestId("chat-send"));
  await flush();
  return (backend.calls.find((c) => c.name === "chat_with_agent")?.args?.req as { session_id: string }).session_id;
};
const shownTexts = () => screen.queryAllByTestId("chat-message").map((m) => m.textContent ?? "");

const session = (id: string, name: string, updated_at: number, kind: string | null = null): ChatSession => ({
  id,
  name,
  updated_at,
  model: null,
  kind,
});

describe("stripToolChatter", () => {
  it("removes leading tool objects and nothing else", () => {
    const cases: [string, string][] = [
      ['  {"tool":"exec","status":"ok"}, done', "done"],
      ['{"other":1} text', '{"other":1} text'],
      ["   \n ", ""],
      ['{"label":"a","id":"b","x":"}"} after', "after"],  // a brace inside a string
      ['{"label":"a\\"}","id":"b"} after', "after"],      // an escaped quote
      [`{"label":"${"x".repeat(5000)}","id":"b"} after`, `{"label":"${"x".repeat(5000)}","id":"b"} after`],
      ['{"ok":true,"result":1}'.repeat(6) + " end", '{"ok":true,"result":1} end'],
    ];
    for (const [input, want] of cases) expect(stripToolChatter(input)).toBe(want);
  });
});

describe("listedSessions", () => {
  it("keeps the chats the page lists, newest first, and at most three scheduled ones", () => {
    const all = [
      session("session_1", "session_1", 9),
      session("chat_1", "chat_1", 5),
      session("x", "x", 8),
      session("a1", "main", 7),
      session("b", "Named", 6),
      ...[1, 2, 3, 4].map((i) => session(`cron:${i}`, `job ${i}`, i, "cron")),
    ];
    expect(listedSessions(all, false).map((s) => s.id)).toEqual(["a1", "b", "chat_1"]);
    expect(listedSessions(all, true).map((s) => s.id)).toEqual(["a1", "b", "chat_1", "cron:4", "cron:3", "cron:2"]);
  });
});

describe("conversations", () => {
  it("appends pieces unchanged to their own session and replaces a failed reply by the error", () => {
    let c = appendPiece({ a: [{ role: "user", content: "q", id: "1", timestamp: 1 }] }, "a", "Hello\n", 2);
    c = appendPiece(c, "b", "other", 3);
    c = appendPiece(c, "a", " World\n", 4);
    expect(c.a[1].content).toBe("Hello\n World\n");
    expect(c.b[0].content).toBe("other");
    c = finishReply(c, "a", 5);
    expect(c.a[1].id).toBe("msg-5");
    c = failSend(c, "a", "1", "错误: 401", 6);
    expect(c.a.map((m) => m.id)).toEqual(["1", "err-6"]);
  });

  it("keeps a failed turn of the history marked as failed, as the live one is", () => {
    const shown = historyMessages([
      { id: "u", role: "user", content: "q", timestamp: 1 },
      { id: "f", role: "assistant", content: "错误: 401 Incorrect API key provided", timestamp: 2, failed: true },
      { id: "a", role: "assistant", content: "fine", timestamp: 3 },
      { id: "b", role: "assistant", content: "错误: is what the reply said", timestamp: 4 },
    ]);
    expect(shown.map((m) => m.failed ?? false)).toEqual([false, true, false, false]);
    // The page labels a failure in its own language; a reply that only reads like one stays as it is.
    expect(shown.map((m) => shownText(m, "Error"))).toEqual(["q", "Error: 401 Incorrect API key provided", "fine", "错误: is what the reply said"]);
    expect(shownText(failSend({}, "s", "1", "401", 7).s[0], "错误")).toBe("错误: 401");
  });
});

describe("ChatPage", () => {
  beforeAll(() => loadPageTexts());
  beforeEach(() => {
    backend.answers = new Map<string, unknown>([
      ["get_chat_sessions", [session("chat_1", "新对话", 10)]],
      ["get_ai_config", { primary_model: "stub/m", configured_providers: [{ name: "stub", models: [{ full_id: "stub/m", name: "M" }] }] }],
      ["get_service_status", { running: true }],
      ["get_chat_history", { session_id: "chat_1", messages: [{ id: "h1", role: "user", content: "old", timestamp: 1 }, { id: "t", role: "toolResult", content: "x", timestamp: 2 }] }],
    ]);
    backend.calls = [];
    backend.pendingChats = [];
    useServiceStatusStore.setState(initialStatus, true);
    for (const level of ["log", "debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it("sends the message and draws the streamed reply as Markdown with a highlighted code panel", async () => {
    render(<ChatPage />);
    await flush();
    fireEvent.change(screen.getByTestId("chat-input"), { target: { value: "  hi there  " } });
    fireEvent.keyDown(screen.getByTestId("chat-input"), { key: "Enter" });
    await flush();
    const req = backend.calls.find((c) => c.name === "chat_with_agent")?.args?.req as Record<string, unknown>;
    expect(Object.keys(req)).toEqual(["message", "session_id", "agent_id", "local"]);
    expect(req.message).toBe("hi there");
    expect(req.agent_id).toBe("stub/m");
    const id = req.session_id as string;
    expect(id).toMatch(/^chat_\d+$/);
    expect(screen.getByTestId("chat-input")).toHaveProperty("disabled", true);

    await token({ content: "Hello\n", done: false, error: null, session_id: id });
    await token({ content: "World\n\n- a\n- b\n\n```python\ndef f():\n    return 1\n```\n", done: false, error: null, session_id: id });
    await token({ content: "", done: true, error: null, session_id: id });
    backend.pendingChats[0].resolve("ignored");
    await flush();

    const reply = screen.getAllByTestId("chat-message").find((m) => m.dataset.role === "assistant")!;
    expect(reply.dataset.id).toMatch(/^msg-/);
    expect(reply.querySelector("p")?.innerHTML).toBe("Hello<br>\nWorld");  // the line break stays
    expect(reply.querySelectorAll("li")).toHaveLength(2);
    const panel = reply.querySelector('[data-testid="code-panel"]')!;
    expect(panel.textContent).toContain("PYTHON");
    expect(panel.querySelector("pre")?.textContent).toBe("def f():    return 1");
    expect(panel.querySelectorAll("pre span").length).toBeGreaterThan(3);  // tokens
    expect(screen.getByTestId("chat-input")).toHaveProperty("disabled", false);
  });

  it("keeps the pieces of a chat in that chat while another session is on show", async () => {
    const id = await sendOnNewPage("first");
    await token({ content: "part one ", done: false, error: null, session_id: id });

    fireEvent.click(screen.getByText("新对话"));  // open chat_1 from the column
    await flush();
    expect(shownTexts().join("|")).toContain("old");
    await token({ content: "part two\n", done: false, error: null, session_id: id });
    expect(shownTexts().join("|")).not.toContain("part");

    fireEvent.click(screen.getByTestId("new-chat"));
    expect(shownTexts()).toEqual([]);
    backend.answers.set("get_chat_sessions", [session(id, "我的对话", 20), session("chat_1", "新对话", 10)]);
    await token({ content: "", done: true, error: null, session_id: id });
    await flush();
    // Its reply is whole, pieces joined as they came, when it is shown again.
    fireEvent.click(screen.getByText("我的对话"));
    await flush();
    expect(shownTexts()[0]).toContain("first");
    expect(screen.getAllByTestId("chat-message")[1].querySelector("p")?.innerHTML).toBe("part one part two");
    backend.pendingChats[0].resolve("");
    await flush();
  });

  it("keeps a reply whose chat could not be listed and says why after it", async () => {
    const id = await sendOnNewPage("hi");
    await token({ content: "the reply", done: false, error: null, session_id: id });
    await token({ content: "", done: true, error: "这次对话未能加入会话列表: 会话索引被占用", session_id: id });
    backend.pendingChats[0].resolve("the reply");
    await flush();
    const shown = shownTexts();
    expect(shown).toHaveLength(3);
    expect(shown[1]).toContain("the reply");
    expect(shown[2]).toContain("错误: 这次对话未能加入会话列表: 会话索引被占用");
    expect(screen.getByTestId("chat-input")).toHaveProperty("disabled", false);
  });

  it("shows a failed send as an error in place of the streamed text", async () => {
    render(<ChatPage />);
    await flush();
    fireEvent.change(screen.getByTestId("chat-input"), { target: { value: "hello" } });
    fireEvent.click(screen.getByTestId("chat-send"));
    await flush();
    const id = (backend.calls.find((c) => c.name === "chat_with_agent")?.args?.req as { session_id: string }).session_id;
    await token({ content: "401 Incorrect API key provided\n", done: false, error: null, session_id: id });
    await token({ content: "", done: true, error: null, session_id: id });
    await act(async () => backend.pendingChats[0].reject("401 Incorrect API key provided"));
    await flush();
    expect(shownTexts()[0]).toContain("hello");
    expect(shownTexts()).toHaveLength(2);
    expect(shownTexts()[1]).toContain("错误: 401 Incorrect API key provided");
    expect(screen.getAllByTestId("chat-message")[1].dataset.id).toMatch(/^err-/);
  });

  it("shows a new session's stored name, the main session's and a failed turn's label in the language shown", async () => {
    // OpenClaw's main session is listed by the last part of its key.
    backend.answers.set("get_chat_sessions", [session("chat_1", "新对话", 10), session("a1b2c3", "main", 5)]);
    backend.answers.set("get_chat_history", {
      session_id: "chat_1",
      messages: [
        { id: "u", role: "user", content: "q", timestamp: 1 },
        { id: "f", role: "assistant", content: "错误: 401 Incorrect API key provided", timestamp: 2, failed: true },
      ],
    });
    await i18n.changeLanguage("en-US");
    try {
      render(<ChatPage />);
      await flush();
      expect(screen.queryByText("新对话")).toBeNull();
      expect(screen.queryByText("main")).toBeNull();
      expect(screen.getByText("Main session")).toBeTruthy();
      fireEvent.click(screen.getByText("New chat"));
      await flush();
      expect(screen.getByTestId("chat-title").textContent).toBe("New chat");
      expect(shownTexts()[1]).toContain("Error: 401 Incorrect API key provided");
      expect(shownTexts()[1]).not.toContain("错误");
    } finally {
      await act(() => i18n.changeLanguage("zh-CN"));
    }
    expect(screen.getAllByText("新对话").length).toBeGreaterThan(0);
    expect(screen.getByText("主会话")).toBeTruthy();
    expect(shownTexts()[1]).toContain("错误: 401 Incorrect API key provided");
  });

  it("locks the input while the gateway is down", async () => {
    backend.answers.set("get_service_status", { running: false });
    render(<ChatPage />);
    await flush();
    expect(screen.getByTestId("chat-offline").textContent).toContain("OpenClaw 核心服务未启动");
    expect(screen.getByTestId("chat-input")).toHaveProperty("disabled", true);
    expect(screen.getByTestId("chat-input").getAttribute("placeholder")).toBe("请先启动核心服务...");
  });

  it("sends with the model picked from the header's menu, which the keyboard opens and Esc closes", async () => {
    backend.answers.set("get_ai_config", {
      primary_model: "stub/m",
      configured_providers: [{ name: "stub", models: [{ full_id: "stub/m", name: "M" }, { full_id: "stub/n", name: "N" }] }],
    });
    render(<ChatPage />);
    await flush();
    const button = screen.getByTestId("chat-model-button");
    fireEvent.keyDown(button, { key: "Enter" });
    await flush();
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent?.trim())).toEqual(["stub - M", "stub - N"]);
    fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" });
    await flush();
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.keyDown(button, { key: "Enter" });
    await flush();
    fireEvent.click(screen.getByRole("menuitem", { name: "stub - N" }));
    await flush();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button.textContent).toContain("stub - N");
    const input = screen.getByRole("textbox", { name: "发给助手的消息" });
    fireEvent.change(input, { target: { value: "hi" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await flush();
    const req = backend.calls.find((c) => c.name === "chat_with_agent")?.args?.req as Record<string, unknown>;
    expect(req.agent_id).toBe("stub/n");
    backend.pendingChats[0].resolve("");
    await flush();
  });
});
