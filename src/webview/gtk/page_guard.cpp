#include "webview/gtk/page_guard.h"

#include "util/log.h"

namespace tarnwick::webview {

namespace {

constexpr log::Logger k_log("tarnwick::webview");

// A crash loop: a fourth death of the web process within a minute.
constexpr std::size_t k_max_restarts = 3;
constexpr auto k_restart_window = std::chrono::minutes(1);

std::string_view reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was asked to end";
  }
  return "for an unknown reason";
}

}  // namespace

PageGuard::PageGuard(WebKitWebView* view, Options options)
    : m_view(view), m_options(std::move(options)), m_restarts(k_max_restarts, k_restart_window) {
  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self) -> gboolean {
        return static_cast<PageGuard*>(self)->decide(d, t) ? TRUE : FALSE;
      }),
      this);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                     static_cast<PageGuard*>(self)->load_changed(e);
                   }),
                   this);
  g_signal_connect(
      view, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer self) -> gboolean {
        return static_cast<PageGuard*>(self)->load_failed(uri, error) ? TRUE : FALSE;
      }),
      this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason r, gpointer self) {
                     static_cast<PageGuard*>(self)->process_terminated(r);
                   }),
                   this);
}

bool PageGuard::is_own_page() const {
  const char* uri = webkit_web_view_get_uri(m_view);
  return !m_crash_page && uri != nullptr && is_own_uri(uri, m_options.origins);
}

bool PageGuard::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // No second window: links with target "_blank" go to the shell's open.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return true;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Before anything is requested: the page uses no frames and never leaves
    // its own origin, so every navigation elsewhere (another scheme, about:,
    // data:, file:, a host on the network) is refused and the page stays.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri != nullptr ? uri : "";
    if (is_own_uri(target, m_options.origins) || (m_crash_page && target == "about:blank")) {
      return false;
    }
    // A file the page itself made (an export offered through an object
    // address of our own origin) is saved, never shown.
    if (target.starts_with("blob:") && is_own_uri(target.substr(5), m_options.origins)) {
      webkit_policy_decision_download(decision);
      return true;
    }
    k_log.warn("refused to leave the application for {}", target.substr(0, 200));
    webkit_policy_decision_ignore(decision);
    return true;
  }
  // The second line: a main-frame document from any other address is refused
  // and the current page remains.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !m_crash_page &&
        (uri == nullptr || !is_own_uri(uri, m_options.origins))) {
      k_log.warn("refused a document from {}", std::string_view(uri != nullptr ? uri : "").substr(0, 200));
      webkit_policy_decision_ignore(decision);
      return true;
    }
  }
  return false;
}

void PageGuard::load_changed(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    m_options.page_gone();
  }
}

bool PageGuard::load_failed(const char* uri, GError* error) {
  // WebKit's own error page would replace ours and leave the window without its
  // bridge: whatever failed, the current page stays.
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    k_log.warn("the load of {} failed: {}", std::string_view(uri != nullptr ? uri : "").substr(0, 200),
               error != nullptr ? error->message : "unknown error");
  }
  return true;
}

void PageGuard::process_terminated(WebKitWebProcessTerminationReason reason) {
  m_options.page_gone();
  if (m_crash_page) {
    return;
  }
  if (m_restarts.take(std::chrono::steady_clock::now())) {
    k_log.warn("the page's web process ended ({}): starting the page again", reason_text(reason));
    webkit_web_view_load_uri(m_view, m_options.start_uri.c_str());
    return;
  }
  k_log.error("the page's web process ended ({}) {} times within a minute: showing the crash page", reason_text(reason),
              k_max_restarts + 1);
  m_crash_page = true;
  const std::string_view html = crash_page_html();
  webkit_web_view_load_html(m_view, std::string(html).c_str(), "about:blank");
}

}  // namespace tarnwick::webview
