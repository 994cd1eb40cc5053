// The settings page in the real window over a scratch home with the real
// OpenClaw: the cards show openclaw.json's members, a save lands in the file
// once OpenClaw's validator accepts it and shows the validator's words when
// it does not (the file untouched), and an import asks first, names what goes
// and keeps the former document as a dated backup. Pictures at the smallest
// and a large window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>

#include "support/scratch.h"
#include "window/chooser_keys.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The starting openclaw.json for both SettingsWindow tests. Its "coding" profile is what the
// profile select must show first. Its provider entry must survive a save, and an import that drops
// it must name it as a loss.
constexpr const char* k_config = R"({"gateway": {"mode": "local"}, "tools": {"profile": "coding"},
  "models": {"providers": {"moonshot": {"baseUrl": "https://api.moonshot.cn/v1", "models": []}}}})";

// The page's visible text, appended to failed waits so the log shows what the page said instead.
std::string page_text(WindowSession& s) { return s.execute("return document.body.innerText").get<std::string>(); }

// Scrolls the element to the middle of the page, as a user brings it out
// from under the save bar, then clicks it.
void click_shown(WindowSession& s, const std::string& css) {
  // The selector goes in as arguments[0] rather than spliced into the script, so quotes in it
  // cannot break the JavaScript.
  s.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' }); return true;", {css});
  // The element counts as clickable only when the topmost element at the centre of its box is the
  // element itself or lies inside it. While a bar lies over it, the click would land on the bar
  // instead. Json(css).dump() turns the selector into a quoted JavaScript string.
  ASSERT_TRUE(s.wait_for("const r = document.querySelector(" + Json(css).dump() +
                         ").getBoundingClientRect(); const e = document.elementFromPoint(r.left + r.width / 2, r.top + "
                         "r.height / 2); return !!e && !!e.closest(" +
                         Json(css).dump() + ")"))
      << css << " stays covered";
  click(s, css);
}

// Replaces a short field's text by typing: End, backspaces, then the new text.
void retype(WindowSession& s, const std::string& css, const std::string& text) {
  // Clicking first scrolls the field clear of the save bar and focuses it, so the keys below go to
  // this field.
  click_shown(s, css);
  std::string keys = "\xEE\x80\x90";                   // End
  // Eight backspaces after End clear at most eight characters, so this only suits short values
  // such as the depth number; longer old text would leave a remainder.
  for (int i = 0; i < 8; ++i) keys += "\xEE\x80\x83";  // Backspace
  type_into(s, css, keys + text);
}

// Reads and parses the file on every call, so it shows what is on disk now, not what the page
// believes.
Json stored(WindowSession& s) { return Json::parse(read_text(s.home() / ".openclaw" / "openclaw.json")); }

// Both TEST_Fs share one session and one home. The import test therefore starts from whatever the
// save test left in openclaw.json, which is why it reads the file afresh instead of assuming
// k_config.
class SettingsWindow : public OpenClawWindowTest {
 protected:
  static void SetUpTestSuite() {
    peers = find_peers();
    // Without peers no session is made and s stays empty.
    if (!peers) return;
    // The peers' PATH goes to the window's program; the lambda seeds the home with k_config and
    // the peer links.
    s = std::make_unique<WindowSession>("settings", std::vector<std::string>{"PATH=" + peers->path_value()},
                                        [](const fs::path& home) {
                                          write_text(home / ".openclaw" / "openclaw.json", k_config);
                                          link_peers(home);
                                        });
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 60s));
  }
  // Ends the shared window after the suite's last test.
  static void TearDownTestSuite() { s.reset(); }
  static inline std::unique_ptr<WindowSession> s;
};

TEST_F(SettingsWindow, SavesThroughOpenClawsCheckAndShowsItsRefusal) {
  ASSERT_TRUE(open_page(*s, "settings"));
  // The select showing the label for the stored "coding" profile proves the page has loaded
  // openclaw.json, not just rendered.
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=setting-profile]')?.selectedOptions[0]?.textContent"
                  " === '编程模式'"))
      << page_text(*s);
  // k_config sets no port, so 18789 is what the page shows when the file names none.
  EXPECT_EQ(text_of(*s, "[data-testid=setting-port]"), "18789");
  s->post("window/rect", {{"width", 1440}, {"height", 900}});
  // The resize is asynchronous; without this wait the screenshot could catch the old size.
  ASSERT_TRUE(s->wait_for("return window.innerWidth === 1440"));
  screenshot(*s, "settings-1440x900-light.png");

  // Refused: OpenClaw allows at most 5 levels of sub-agents.
  const std::string before = read_text(s->home() / ".openclaw" / "openclaw.json");
  retype(*s, "[data-testid=setting-max-depth]", "9");
  // The save button stays disabled until the edit registers, and clicking it earlier would do
  // nothing.
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[data-testid=settings-save]').disabled"));
  click_shown(*s, "[data-testid=settings-save]");
  // The long wait covers a real OpenClaw run of its validator.
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-save-error]')", 120s))
      << page_text(*s);
  // The message must carry the field's full config path, showing the validator's own words reached
  // the page.
  EXPECT_NE(text_of(*s, "[data-testid=settings-save-error]").find("agents.defaults.subagents.maxSpawnDepth"),
            std::string::npos)
      << text_of(*s, "[data-testid=settings-save-error]");
  // A byte-for-byte comparison, so even a rewrite with the same content would fail it.
  EXPECT_EQ(read_text(s->home() / ".openclaw" / "openclaw.json"), before);
  screenshot(*s, "settings-save-refused.png");

  // Accepted: the edits land, everything else stays.
  retype(*s, "[data-testid=setting-max-depth]", "2");
  choose_option(*s, "[data-testid=setting-profile]", "4");  // "full", after OpenClaw's default and three others
  // The file has no browser member and the expected result is false, so the switch starts switched
  // on.
  click_shown(*s, "[data-testid=setting-browser]");
  click_shown(*s, "[data-testid=settings-save]");
  // All three conditions are needed: no error, the button disabled again because nothing is left
  // unsaved, and no spinner. The button alone can also be disabled while the save is still
  // running.
  ASSERT_TRUE(
      s->wait_for("return !document.querySelector('[data-testid=settings-save-error]') && "
                  "document.querySelector('[data-testid=settings-save]').disabled && "
                  "!document.querySelector('[data-testid=settings-save] .animate-spin')",
                  120s))
      << page_text(*s);
  const Json doc = stored(*s);
  EXPECT_EQ(doc["agents"]["defaults"]["subagents"]["maxSpawnDepth"], 2);
  EXPECT_EQ(doc["tools"]["profile"], "full");
  EXPECT_EQ(doc["browser"]["enabled"], false);
  // These two checks cover members the page never edited; a save must carry them through
  // unchanged.
  EXPECT_EQ(doc["gateway"]["mode"], "local");
  EXPECT_TRUE(doc["models"]["providers"].contains("moonshot"));

  // The smallest window: no sideways scrolling, no card squeezed.
  s->post("window/rect", {{"width", 900}, {"height", 600}});
  ASSERT_TRUE(s->wait_for("return window.innerWidth === 900 && window.innerHeight === 600"));
  // The script walks up from the page to the first element that scrolls sideways. Reaching body
  // means none does. It also returns the narrowest settings card heading width, which exposes a
  // squeezed card.
  const Json layout = s->execute(R"JS(
    const page = document.querySelector('[data-testid=settings-page]');
    let scroller = page;
    while (scroller && scroller.scrollWidth <= scroller.clientWidth && scroller !== document.body) scroller = scroller.parentElement;
    const narrowest = Math.min(...[...document.querySelectorAll('[data-testid^=settings-card-] h3')].map((h) => h.getBoundingClientRect().width));
    return { sideways: !!scroller && scroller !== document.body, narrowest };
  )JS");
  EXPECT_EQ(layout["sideways"], false) << layout.dump();
  EXPECT_GT(layout["narrowest"].get<double>(), 200) << layout.dump();
  screenshot(*s, "settings-900x600-light.png");
}

TEST_F(SettingsWindow, ImportAsksNamesWhatGoesAndKeepsABackup) {
  ASSERT_TRUE(open_page(*s, "settings"));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-import]')"));
  const fs::path config = s->home() / ".openclaw" / "openclaw.json";
  const std::string former = read_text(config);
  const fs::path in = s->home() / "to-import.json";
  write_text(in, R"({"gateway": {"mode": "local"}, "tools": {"profile": "messaging"}})");
  // A reload wipes this marker. Its survival below shows the page has not reloaded yet, and its
  // absence later proves the reload happened.
  s->execute("window.__beforeImport = true; return true;");
  click(*s, "[data-testid=settings-import]");
  // Types the path into the native file chooser of the window's program, found by its pid.
  ASSERT_TRUE(type_into_chooser(s->program_pid(), 'l', in.string()));
  // The losses list appears before anything is written, which the next two checks rely on.
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-import-losses]')", 120s))
      << page_text(*s);
  EXPECT_NE(text_of(*s, "[data-testid=settings-import-losses]").find("moonshot"), std::string::npos);
  EXPECT_EQ(read_text(config), former) << "replaced before the user said yes";
  screenshot(*s, "settings-import-confirm.png");

  click(*s, "[data-testid=settings-import-confirm]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=settings-import-result]')", 30s))
      << page_text(*s);
  const std::string result = text_of(*s, "[data-testid=settings-import-result]");
  std::smatch found;
  // Captures an absolute path ending in openclaw.json, a dot, eight digits, a dash, six digits and
  // .bak.
  ASSERT_TRUE(std::regex_search(result, found, std::regex(R"((/\S+openclaw\.json\.\d{8}-\d{6}\.bak))"))) << result;
  // The backup must hold exactly the document the import replaced.
  EXPECT_EQ(read_text(found[1].str()), former);
  EXPECT_EQ(stored(*s)["tools"]["profile"], "messaging");
  EXPECT_EQ(s->execute("return window.__beforeImport === true"), true) << "reloaded before saying so";

  click(*s, "[data-testid=settings-import-reload]");
  // Both conditions together show the page reloaded and the app mounted again.
  ASSERT_TRUE(s->wait_for("return !window.__beforeImport && !!document.querySelector('[data-testid=frame]')", 30s));
  ASSERT_TRUE(open_page(*s, "settings"));
  // Now the label for the imported "messaging" profile.
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=setting-profile]')?.selectedOptions[0]?.textContent"
                  " === '消息模式'"));

  // A file OpenClaw refuses is reported and replaces nothing.
  write_text(in, R"({"gateway": {"port": "eighteen"}})");
  const std::string kept = read_text(config);
  click(*s, "[data-testid=settings-import]");
  ASSERT_TRUE(type_into_chooser(s->program_pid(), 'l', in.string()));
  // The refusal arrives as a toast naming the offending path.
  ASSERT_TRUE(
      s->wait_for("return [...document.querySelectorAll('[data-testid=toast-stack] > *')].some((t) => "
                  "t.textContent.includes('gateway.port'))",
                  120s))
      << page_text(*s);
  EXPECT_EQ(read_text(config), kept);
  // A refused file opens no confirmation dialog.
  EXPECT_FALSE(s->execute("return !!document.querySelector('[data-testid=settings-import-dialog]')").get<bool>());
}

// Relative luminance contrast of two CSS colours "rgb(r, g, b)".
double contrast(const std::string& a, const std::string& b) {
  // Relative luminance of an sRGB colour: each channel is scaled to 0..1, linearised, then
  // weighted.
  const auto luminance = [](const std::string& css) {
    std::smatch m;
    // Takes the first three comma-space separated integers, so an rgba() with alpha also works. A
    // string without them leaves the matches empty and std::stod throws.
    std::regex_search(css, m, std::regex(R"((\d+), (\d+), (\d+))"));
    double l = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
      const double c = std::stod(m[i + 1].str()) / 255.0;
      l += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
  };
  const double x = luminance(a), y = luminance(b);
  // The ratio ranges from 1 to 21. White on black gives luminances 1 and 0, so (1 + 0.05) / (0 +
  // 0.05) = 21.
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Both pages with the system in dark colours, at the smallest and a large
// size: the pictures, and the choices readable (4.5:1).
TEST(PagesInTheDark, SkillsAndSettingsAtBothSizes) {
  // GTK_THEME makes the window's program draw dark, and the check below confirms the page actually
  // sees the dark scheme.
  WindowSession s("skills-settings-dark", {"GTK_THEME=Adwaita:dark"}, [](const fs::path& home) {
    write_text(home / ".openclaw" / "skills" / "alpha" / "SKILL.md",
               "---\nname: Alpha\ndescription: Sorts files\n---\n");
    write_text(home / ".openclaw" / "openclaw.json", R"({"tools": {"profile": "coding"}})");
  });
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 60s));
  ASSERT_EQ(s.execute("return matchMedia('(prefers-color-scheme: dark)').matches"), true);
  for (const auto& [width, height] : {std::pair{1440, 900}, std::pair{900, 600}}) {
    // Labels any failure with the current width, since both sizes run the same checks.
    SCOPED_TRACE(width);
    s.post("window/rect", {{"width", width}, {"height", height}});
    ASSERT_TRUE(s.wait_for("return window.innerWidth === " + std::to_string(width)));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_TRUE(open_page(s, "skills"));
    ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-card-alpha]')", 15s));
    screenshot(s, "skills-" + size + "-dark.png");
    ASSERT_TRUE(open_page(s, "settings"));
    ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=setting-profile]')", 15s));
    const Json look = s.execute(R"JS(
      const e = getComputedStyle(document.querySelector('[data-testid=setting-profile]'));
      return [e.color, e.backgroundColor];
    )JS");
    // The computed colours must reach 4.5:1.
    EXPECT_GE(contrast(look[0].get<std::string>(), look[1].get<std::string>()), 4.5) << look.dump();
    // What is drawn, not only what the style asks for: a native choice stays white.
    const Json at = s.execute(R"JS(
      const r = document.querySelector('[data-testid=setting-profile]').getBoundingClientRect();
      return [Math.round(r.left + 6), Math.round(r.top + r.height / 2)];
    )JS");
    // The point sits 6 px inside the left edge at half height, inside the control's box.
    const Json drawn = pixel_at(s, at[0].get<int>(), at[1].get<int>());
    ASSERT_TRUE(drawn.is_array()) << drawn.dump();
    // The channel sum must stay below 270, an average under 90 per channel. A native control drawn
    // light fails here even when its style is dark.
    EXPECT_LT(drawn[0].get<int>() + drawn[1].get<int>() + drawn[2].get<int>(), 3 * 90) << drawn.dump();
    screenshot(s, "settings-" + size + "-dark.png");
  }

  // In English no Chinese is left on either page (the skill's own texts are English).
  click(s, "[data-testid=language-menu]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-language=en-US]')"));
  click(s, "[data-language=en-US]");
  // Waiting until no language item is left shows the menu closed after the choice.
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-language]')"));
  // Returns the runs of Han characters joined by spaces: empty when none remain, otherwise the
  // failure text.
  const std::string han =
      "const t = document.querySelector(arguments[0]).innerText;"
      "return (t.match(/[\\u4e00-\\u9fff]+/g) || []).join(' ')";
  // Up to 5 s, because the page re-renders in the new language.
  ASSERT_TRUE(s.wait_for(
      "return !/[\\u4e00-\\u9fff]/.test(document.querySelector('[data-testid=settings-page]').innerText)", 5s))
      << s.execute(han, {"[data-testid=settings-page]"}).dump();
  ASSERT_TRUE(open_page(s, "skills"));
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=skill-card-alpha]')", 15s));
  EXPECT_EQ(s.execute(han, {"[data-testid=skills-page]"}), "");
  // The untagged skill's category label, now in English.
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=skill-category-alpha]').textContent"),
            "Uncategorized");
  screenshot(s, "skills-900x600-dark-en.png");
}

}  // namespace
}  // namespace tarnwick::testing
