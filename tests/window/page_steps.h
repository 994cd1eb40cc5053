#pragma once
// What window tests do on the page beside the harness's own steps: type into
// an element, and take a picture of the window.
#include <filesystem>
#include <string>

#include "window/harness.h"

namespace tarnwick::testing {

// Keys typed into the element (WebDriver key codes included).
inline void type_into(WindowSession& s, const std::string& css, const std::string& text) {
  s.post("element/" + find_element(s, css) + "/value", {{"text", text}});
}

// The web view takes a screenshot at its next paint, which a page at rest
// does not make: nudge one first.
inline std::filesystem::path screenshot(WindowSession& s, const std::string& file) {
  s.execute(R"JS(
    const root = document.documentElement;
    root.style.opacity = "0.999";
    requestAnimationFrame(() => requestAnimationFrame(() => { root.style.opacity = ""; }));
  )JS");
  return s.save_screenshot(file);
}

}  // namespace tarnwick::testing
