#pragma once
// What keeps the window on our own page, as plain rules without GTK: which
// addresses are ours, the content security policy the page is served with, and
// how many restarts of a dead web process are tried before giving up.
#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::webview {

// An address on one of `origins` ("tarnwick://localhost", the development
// server): the origin itself or a path below it.
bool is_own_uri(std::string_view uri, const std::vector<std::string>& origins);

// Sent with the page shell: scripts from our own scheme only (no inline script,
// no eval), inline styles, styles, fonts and images from our scheme, data:
// images and fonts, connections to our scheme only, no frames, plugins, forms
// or base changes. The development server sends its own, relaxed for hot
// reload (ui/vite.config.ts).
std::string_view content_security_policy();

// Restarts of the web process: at most `max` within `window`; one more is a
// crash loop, and the window shows crash_page_html() instead.
class RestartBudget {
 public:
  RestartBudget(std::size_t max, std::chrono::steady_clock::duration window) : m_max(max), m_window(window) {}
  // Counts a restart at `now`; false once the budget is spent.
  bool take(std::chrono::steady_clock::time_point now);

 private:
  std::size_t m_max;
  std::chrono::steady_clock::duration m_window;
  std::deque<std::chrono::steady_clock::time_point> m_recent;
};

// Our own page for a crash loop: no script, nothing loaded from anywhere.
std::string_view crash_page_html();

}  // namespace tarnwick::webview
