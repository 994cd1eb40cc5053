// The dashboard, AI models, channels, chat, logs, testing and showcase pages in
// the real window, light and dark, at the smallest size (900 x 600) and at
// 1440 x 900: nothing scrolls sideways, no short label breaks over lines, no
// emoji is left for a font the machine may lack, the fields and the chosen
// channel read clearly (contrast 4.5:1), and the provider dialog keeps the
// keyboard inside until Escape gives the focus back. A picture of every page
// at both sizes is kept as an artifact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "support/scratch.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const k_pages[] = {"dashboard", "ai", "channels", "chat", "logs", "testing", "showcase"};

struct Size {
  int width;
  int height;
};
const Size k_sizes[] = {{900, 600}, {1440, 900}};

// What the page shows that does not hold: short texts broken over lines,
// sideways scrolling, emoji drawn as text, text below 4.5:1 in the named
// places. One line per fault, empty when all is well.
const char* const k_faults_script = R"JS(
  const faults = [];
  const visible = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return false;
    const st = getComputedStyle(el);
    return st.visibility !== "hidden" && st.display !== "none" && Number(st.opacity) > 0.05;
  };
  for (const el of [document.scrollingElement, ...document.querySelectorAll("[data-testid=page-area], [data-testid=page-area] > *")]) {
    if (el && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== "hidden") {
      faults.push(`scrolls sideways: ${el.tagName}.${el.className} ${el.scrollWidth} > ${el.clientWidth}`);
    }
  }
  // Short texts (a label, a tab, a badge) never break: at most 12 characters
  // in one text node, drawn on more than one line.
  const walker = document.createTreeWalker(document.querySelector("[data-testid=frame]") ?? document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    if (text === "" || [...text].length > 12 || !node.parentElement || !visible(node.parentElement)) continue;
    if (node.parentElement.closest("pre, code, [data-testid=chat-messages], [data-testid=engine-console]")) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
    if (tops.size > 1) faults.push(`"${text}" breaks over ${tops.size} lines`);
  }
  // Icons come from the page's own set: an emoji needs a font the machine may lack.
  const emoji = /[\u{1F300}-\u{1FAFF}\u{2600}-\u{27BF}\u{2B00}-\u{2BFF}]/u;
  for (const el of document.querySelectorAll("[data-provider], [data-channel], [data-preset], [data-testid=channels-page] header")) {
    if (visible(el) && emoji.test(el.textContent)) faults.push(`emoji in ${el.textContent.trim().slice(0, 40)}`);
  }
  // Contrast of the fields, their labels and the chosen channel.
  const rgba = (c) => (c.match(/[\d.]+/g) ?? []).map(Number);
  const lum = ([r, g, b]) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const background = (el) => {
    // The first colour behind the element, laid over what is behind it.
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = rgba(getComputedStyle(e).backgroundColor);
      if (c.length >= 3 && (c[3] ?? 1) > 0) {
        layers.push(c);
        if ((c[3] ?? 1) >= 1) break;
      }
    }
    let out = matchMedia("(prefers-color-scheme: dark)").matches ? [2, 6, 23] : [255, 255, 255];
    for (const c of layers.reverse()) {
      const a = c[3] ?? 1;
      out = out.map((v, i) => v * (1 - a) + c[i] * a);
    }
    return out;
  };
  for (const el of document.querySelectorAll("[data-testid=page-area] select, [data-testid=page-area] input:not([type=checkbox]):not([type=radio]), [data-testid=page-area] label, [role=dialog] label, [role=dialog] input, [role=dialog] select, [aria-current=true]")) {
    if (!visible(el) || el.textContent.trim() === "" && !("value" in el && el.value)) continue;
    const fg = rgba(getComputedStyle(el).color);
    const bg = background(el);
    const a = fg[3] ?? 1;
    const shown = fg.slice(0, 3).map((v, i) => v * a + bg[i] * (1 - a));
    const [hi, lo] = [lum(shown), lum(bg)].sort((x, y) => y - x);
    const ratio = (hi + 0.05) / (lo + 0.05);
    if (ratio < 4.5) {
      faults.push(`contrast ${ratio.toFixed(2)} of ${el.tagName} "${(el.value || el.textContent).trim().slice(0, 30)}"`);
    }
  }
  return faults;
)JS";

// The home: OpenClaw found, one provider with three models that no
// registration lists (so every one of them is available), its first model
// primary, Telegram configured but switched off.
void prepare_home(const fs::path& home, const Peers& peers) {
  link_openclaw(home, peers);
  Json models = Json::array();
  for (const char* id : {"m1", "m2", "m3"})
    models.push_back({{"id", id}, {"name", id}, {"contextWindow", 128000}, {"maxTokens", 4096}});
  write_text(home / ".openclaw/openclaw.json",
             Json{{"gateway", {{"mode", "local"}, {"bind", "loopback"}}},
                  {"update", {{"checkOnStart", false}}},
                  {"models",
                   {{"providers",
                     {{"openai",
                       {{"baseUrl", "http://127.0.0.1:9/v1"},
                        {"apiKey", "sk-test-0000"},
                        {"api", "openai-completions"},
                        {"models", models}}}}}}},
                  {"agents", {{"defaults", {{"model", {{"primary", "openai/m1"}}}}}}},
                  {"channels", {{"telegram", {{"enabled", false}, {"botToken", "123:abc"}}}}}}
                 .dump(2));
}

class PagesLook : public OpenClawWindowTest {
 protected:
  static void start(const std::string& name, std::vector<std::string> env) {
    peers = find_peers();
    if (!peers) return;
    env.push_back("PATH=" + peers->path_value());
    s = std::make_unique<WindowSession>(name, env, [](const fs::path& home) { prepare_home(home, *peers); });
    theme = name;
    // The splash waits for OpenClaw's own version checks, slow on a busy machine.
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
    ASSERT_TRUE(show_debug_pages(*s));
  }
  static void SetUpTestSuite() { start("pages-light", {}); }
  static void TearDownTestSuite() {
    if (s) {
      s->post("window/rect", {{"width", 1200}, {"height", 800}});
    }
    s.reset();
  }
  void SetUp() override {
    OpenClawWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(s) << "the window did not start";
  }

  static bool resize(const Size& size) {
    s->post("window/rect", {{"width", size.width}, {"height", size.height}});
    return s->wait_for("return window.innerWidth === " + std::to_string(size.width) +
                       " && window.innerHeight === " + std::to_string(size.height));
  }

  // The check itself sees a fault of each kind: a label squeezed into a
  // narrow button, an emoji icon, and a field drawn white on white.
  static void faults_are_seen() {
    ASSERT_TRUE(open_page(*s, "logs", 30s));
    const Json faults = s->execute(std::string(R"JS(
      const probe = document.createElement("div");
      probe.id = "fault-probe";
      probe.innerHTML = '<button style="width:1.2em">运行状态</button><span data-channel="x">💬</span>' +
                        '<select style="color:#fff;background:#fff"><option>白</option></select>';
      document.querySelector("[data-testid=page-area]").prepend(probe);
      try { return (function () {)JS") +
                                   k_faults_script + R"JS(})(); } finally { probe.remove(); }
    )JS");
    const std::string seen = faults.dump();
    EXPECT_NE(seen.find("运行状态\\\" breaks over"), std::string::npos) << seen;
    EXPECT_NE(seen.find("emoji in 💬"), std::string::npos) << seen;
    EXPECT_NE(seen.find("contrast 1.00 of SELECT"), std::string::npos) << seen;
  }

  // Every page at both sizes: its faults, and a picture.
  void every_page_holds_together() {
    faults_are_seen();
    for (const Size& size : k_sizes) {
      ASSERT_TRUE(resize(size)) << size.width << "x" << size.height;
      for (const char* page : k_pages) {
        SCOPED_TRACE(std::string(page) + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_TRUE(open_page(*s, page, 30s)) << page;
        // The page's content, not its loader, is what is judged.
        ASSERT_TRUE(
            s->wait_for("return !document.querySelector('[data-testid=page-area] .animate-spin') || "
                        "!!document.querySelector('[data-testid$=-page], [data-testid=setup-wizard]')",
                        30s));
        const Json faults = s->execute(k_faults_script);
        EXPECT_EQ(faults, Json::array()) << faults.dump(2);
        screenshot(*s,
                   theme + "-" + page + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png");
      }
    }
  }

  static inline std::unique_ptr<WindowSession> s;
  static inline std::string theme;
};

TEST_F(PagesLook, EveryPageLaysOutAtBothSizes) { every_page_holds_together(); }

TEST_F(PagesLook, ModelsPageCountsTheModelsAndTheDialogKeepsTheKeyboard) {
  ASSERT_TRUE(resize({900, 600}));
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=available-count]')", 30s));
  // Three configured models, none registered: OpenClaw allows all three.
  EXPECT_EQ(s->execute("return document.querySelector('[data-testid=available-count]').textContent"), "3");

  // The dialog holds the focus: Tab goes round inside it, Escape closes it
  // and the focus returns to the button that opened it.
  s->execute("document.querySelector('[data-testid=add-provider]').focus()");
  press_key(*s, "\xEE\x80\x87");  // Enter
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-dialog]')", 10s));
  for (int i = 0; i < 15; ++i) {
    press_key(*s, "\xEE\x80\x84");  // Tab
    EXPECT_EQ(s->execute("return !!document.activeElement.closest('[data-testid=provider-dialog]')"), true)
        << "Tab " << i + 1 << " left the dialog for "
        << s->execute("return document.activeElement.outerHTML.slice(0, 120)").dump();
  }
  screenshot(*s, theme + "-provider-dialog-900x600.png");
  press_key(*s, "\xEE\x80\x8C");  // Escape
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-testid=provider-dialog]')", 10s));
  ASSERT_TRUE(s->wait_for("return document.activeElement === document.querySelector('[data-testid=add-provider]')", 5s))
      << s->execute("return document.activeElement.outerHTML.slice(0, 120)").dump();
}

TEST_F(PagesLook, ChannelsSayWhatADisabledChannelDoes) {
  ASSERT_TRUE(open_page(*s, "channels", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-channel=telegram]')", 30s));
  click(*s, "[data-channel=telegram]");
  click(*s, "[data-tab=overview]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=channel-activity]')", 10s));
  const std::string activity =
      s->execute("return document.querySelector('[data-testid=channel-activity]').textContent");
  EXPECT_EQ(activity.find("正在监听消息事件"), std::string::npos) << activity;
  EXPECT_NE(activity.find("渠道已禁用"), std::string::npos) << activity;
}

// In English every text of these pages (and of the frame around them) comes
// from the English table: no Chinese is left, apart from what the user or the
// back end named (log lines, the language's own name). The testing and
// showcase pages are the exception: their texts are fixed Chinese in both
// languages.
TEST_F(PagesLook, InEnglishThePagesHoldNoChinese) {
  ASSERT_TRUE(resize({1440, 900}));
  click(*s, "[data-testid=language-menu]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-language=en-US]')"));
  click(*s, "[data-language=en-US]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-language]')"));
  for (const char* page : k_pages) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(open_page(*s, page, 30s));
    ASSERT_TRUE(
        s->wait_for("return !document.querySelector('[data-testid=page-area] .animate-spin') || "
                    "!!document.querySelector('[data-testid$=-page], [data-testid=setup-wizard]')",
                    30s));
    if (const std::string_view fixed = std::string_view(page) == "testing"    ? "系统体检中心"
                                       : std::string_view(page) == "showcase" ? "UI 组件库展示"
                                                                              : "";
        !fixed.empty()) {
      const std::string css = std::string("[data-testid=") + page + "-page] h2";
      EXPECT_EQ(s->execute("return document.querySelector(arguments[0])?.textContent", {css}), std::string(fixed));
      screenshot(*s, theme + "-" + page + "-english.png");
      continue;
    }
    const Json chinese = s->execute(R"JS(
      const found = [];
      const walker = document.createTreeWalker(document.querySelector("[data-testid=frame]"), NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const el = node.parentElement;
        if (!el || el.closest("option, pre, code, [data-testid=engine-console], [data-testid=log-row], [role=status]")) continue;
        const r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        if (/[一-鿿]/.test(node.textContent)) found.push(node.textContent.trim().slice(0, 40));
      }
      return found;
    )JS");
    EXPECT_EQ(chinese, Json::array()) << chinese.dump(2);
    screenshot(*s, theme + "-" + page + "-english.png");
  }
  click(*s, "[data-testid=language-menu]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-language=zh-CN]')"));
  click(*s, "[data-language=zh-CN]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-language]')"));
}

// The same pages with the system set to dark colours.
class PagesLookDark : public PagesLook {
 protected:
  static void SetUpTestSuite() { start("pages-dark", {"GTK_THEME=Adwaita:dark"}); }
};

TEST_F(PagesLookDark, EveryPageLaysOutAtBothSizes) {
  ASSERT_EQ(s->execute("return matchMedia('(prefers-color-scheme: dark)').matches"), true);
  every_page_holds_together();
}

// The setup wizard, which the dashboard shows while OpenClaw is not installed:
// Node.js alone on PATH, nothing in the home.
class WizardLook : public PagesLook {
 protected:
  static void SetUpTestSuite() {
    peers = find_peers();
    if (!peers) return;
    const std::string path = "PATH=" + peers->node_bin_dir.string() + ":/usr/bin:/bin";
    s = std::make_unique<WindowSession>("wizard", std::vector<std::string>{path});
    theme = "wizard";
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  }
};

TEST_F(WizardLook, TheWizardLaysOutAtBothSizes) {
  for (const Size& size : k_sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ASSERT_TRUE(resize(size));
    ASSERT_TRUE(open_page(*s, "dashboard", 30s));
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=setup-wizard]')", 60s))
        << s->execute("return document.querySelector('[data-testid=page-area]')?.textContent.slice(0, 300)").dump();
    // The scan has answered: Node.js is found, OpenClaw awaits its install.
    ASSERT_TRUE(
        s->wait_for("return document.querySelector('[data-testid=wizard-env-node]')?.dataset.state === 'ok'", 60s));
    EXPECT_EQ(s->execute("return document.querySelector('[data-testid=wizard-env-openclaw]').dataset.state"),
              "waiting");
    const Json faults = s->execute(k_faults_script);
    EXPECT_EQ(faults, Json::array()) << faults.dump(2);
    screenshot(*s, "wizard-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png");
  }
}

}  // namespace
}  // namespace tarnwick::testing
