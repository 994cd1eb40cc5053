/*
 * Implements the page rules without GTK. It checks addresses against our origins and builds the
 * content security policy once from the build's translation origins. It also counts web-process
 * restarts in a sliding time window and returns the fixed crash page.
 */
#include "webview/guard/page_rules.h"

#include <string>

namespace tarnwick::webview {

bool is_own_uri(std::string_view uri, const std::vector<std::string>& origins) {
  for (const std::string& origin : origins) {
    if (uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/')) {
      return true;
    }
  }
  return false;
}

#ifndef TARNWICK_TRANSLATION_ORIGINS
#error "the build sets TARNWICK_TRANSLATION_ORIGINS from the translation services' addresses"
#endif

std::string_view content_security_policy() {
  // Besides our own scheme, the page connects only to the translation
  // services it asks for a skill's Chinese text.
  static const std::string policy = [] {
    std::string connect = "connect-src 'self' tarnwick:";
    // An empty setting adds nothing, so connect-src stays at our own scheme.
    if (std::string_view origins = TARNWICK_TRANSLATION_ORIGINS; !origins.empty()) {
      connect += ' ';
      connect += origins;
    }
    return "default-src 'none'; "
           "script-src 'self' tarnwick:; "
           "style-src 'self' tarnwick: 'unsafe-inline'; "
           "font-src 'self' tarnwick: data:; "
           "img-src 'self' tarnwick: data:; " +
           connect +
           "; "
           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  }();
  return policy;
}

bool RestartBudget::take(std::chrono::steady_clock::time_point now) {
  // Times a full window old or older are dropped first. With max 3 and 60s, deaths at 0, 10 and
  // 20s leave no room at 30s. At 60s the one at 0 has expired, so a restart is allowed again.
  while (!m_recent.empty() && now - m_recent.front() >= m_window) {
    m_recent.pop_front();
  }
  if (m_recent.size() >= m_max) {
    return false;
  }
  m_recent.push_back(now);
  return true;
}

std::string_view crash_page_html() {
  return R"HTML(<!doctype html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>Tarnwick</title></head>
<body style="font-family: sans-serif; margin: 48px; color: #0f172a; background: #ffffff">
<main id="page-crashed">
<h1 style="font-size: 20px">界面无法显示</h1>
<p>显示界面的进程在短时间内多次意外结束，Tarnwick 已停止重新加载。请关闭 Tarnwick 后重新打开。</p>
</main>
</body>
</html>
)HTML";
}

}  // namespace tarnwick::webview
