#pragma once
// What window tests do on the page beside the harness's own steps: read an
// element's text, press a key, take a picture of the window or read one of
// its pixels; and the two themes they run in.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <source_location>
#include <string>
#include <vector>

#include "window/harness.h"

namespace tarnwick::testing {

// The colours a window test runs in: the system's light ones, or Adwaita's
// dark ones (the page then matches prefers-color-scheme: dark). For
// ::testing::Values(k_light, k_dark) with `theme_name` naming the cases.
struct Theme {
  const char* name;
  std::vector<std::string> env;
};
inline const Theme k_light{"light", {}};
inline const Theme k_dark{"dark", {"GTK_THEME=Adwaita:dark"}};
inline std::string theme_name(const ::testing::TestParamInfo<Theme>& info) { return info.param.name; }
inline void PrintTo(const Theme& theme, std::ostream* out) { *out << theme.name; }

// The text of the first element that `css` matches. No such element fails the
// test at the caller's line, naming the selector (the text then reads empty):
// a missing element never passes for one without text.
inline std::string text_of(WindowSession& s, const std::string& css,
                           std::source_location at = std::source_location::current()) {
  const Json text =
      s.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null", Json::array({css}));
  if (text.is_string()) return text.get<std::string>();
  ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << "no element matches " << css;
  return {};
}

// A key pressed and released wherever the focus is (WebDriver key codes:
// "\xEE\x80\x84" is Tab, "\xEE\x80\x8C" Escape).
inline void press_key(WindowSession& s, const std::string& key) {
  s.post("actions", {{"actions", Json::array({{{"type", "key"},
                                               {"id", "keyboard"},
                                               {"actions", Json::array({{{"type", "keyDown"}, {"value", key}},
                                                                        {{"type", "keyUp"}, {"value", key}}})}}})}});
}

// The page's language picked from the frame's menu, as a user picks it; back
// once the menu has closed and the document names the language.
inline void choose_language(WindowSession& s, const std::string& code) {
  click(s, "[data-testid=language-menu]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-language=" + code + "]')"));
  click(s, "[data-language=" + code + "]");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-language]') && document.documentElement.lang === '" +
                         code + "'"))
      << s.execute("return document.documentElement.lang").dump();
}

// What is open (a dialog, by `css`) closed by Escape, as a user closes it;
// back once it is gone.
inline void close_with_escape(WindowSession& s, const std::string& css = "[role=dialog]") {
  press_key(s, "\xEE\x80\x8C");  // Escape
  ASSERT_TRUE(s.wait_for("return !document.querySelector(arguments[0])", std::chrono::seconds(10), Json::array({css})))
      << css;
}

// The first-run check of a home without OpenClaw let end and its notice
// closed, as a user would before using a dialog: arriving in an open dialog,
// that notice stands below its footer and moves its buttons up, so that a
// press as it arrives lands beside the button.
inline void let_the_setup_scan_end(WindowSession& s) {
  ASSERT_TRUE(
      s.wait_for("const w = document.querySelector('[data-testid=setup-wizard]');"
                 "return !!w && w.dataset.state !== 'scanning'",
                 std::chrono::seconds(60)))
      << page_report(s);
  close_notices(s);
}

// The web view takes a screenshot at its next paint, which a page at rest
// does not make: nudge one first.
inline void nudge_paint(WindowSession& s) {
  s.execute(R"JS(
    const root = document.documentElement;
    root.style.opacity = "0.999";
    requestAnimationFrame(() => requestAnimationFrame(() => { root.style.opacity = ""; }));
  )JS");
}

inline std::filesystem::path screenshot(WindowSession& s, const std::string& file) {
  nudge_paint(s);
  return s.save_screenshot(file);
}

// The colour [r, g, b] that the window shows at a point of the viewport, read
// from a screenshot (which the page itself decodes): what was drawn, scrollbars
// and focus rings included, rather than what the style asks for.
inline Json pixel_at(WindowSession& s, int x, int y) {
  nudge_paint(s);
  const std::string png = s.get("screenshot").get<std::string>();
  return s.execute_async(R"JS(
    const [png, x, y, done] = arguments;
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    createImageBitmap(new Blob([bytes], { type: "image/png" })).then((bitmap) => {
      const canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const g = canvas.getContext("2d");
      g.drawImage(bitmap, 0, 0);
      done([...g.getImageData(x, y, 1, 1).data.slice(0, 3)]);
    }, (e) => done(String(e)));
  )JS",
                         Json::array({png, x, y}));
}

}  // namespace tarnwick::testing
