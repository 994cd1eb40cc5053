#pragma once
// Keeps the window on our own page whatever the page does: navigations of any
// frame to another address are refused before they start (the response of a
// main-frame load from elsewhere is refused too, as a second line), WebKit's
// error pages never replace ours, and a web process that dies is replaced by a
// fresh start of the page, up to a crash loop, which ends on a page of our own.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "webview/guard/page_rules.h"

namespace tarnwick::webview {

class PageGuard {
 public:
  struct Options {
    std::vector<std::string> origins;  // our own: the page and nothing else
    std::string start_uri;             // the page shell
    // The page's document went (a new main-frame document, or its process
    // died): whatever it registered is dropped.
    std::function<void()> page_gone;
  };

  // Connects to the view's signals; lives as long as the view.
  PageGuard(WebKitWebView* view, Options options);
  PageGuard(const PageGuard&) = delete;
  PageGuard& operator=(const PageGuard&) = delete;

  bool is_own_page() const;

 private:
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void load_changed(WebKitLoadEvent event);
  bool load_failed(const char* uri, GError* error);
  void process_terminated(WebKitWebProcessTerminationReason reason);

  WebKitWebView* m_view;
  Options m_options;
  RestartBudget m_restarts;
  bool m_crash_page = false;
};

}  // namespace tarnwick::webview
