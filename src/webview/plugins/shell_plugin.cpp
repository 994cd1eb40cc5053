// Opening addresses in the user's default program, and the link listener that
// sends links with target "_blank" there. The shell scope holds no program.
#include <fmt/format.h>

#include <regex>

#include "dispatch/args.h"
#include "webview/host.h"
#include "webview/plugins/plugin.h"

namespace tarnwick::webview {

namespace {

constexpr std::string_view k_open_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

constexpr std::string_view k_link_script = R"JS(
(function () {
  function onClick(e) {
    var a = e.target && e.target.closest ? e.target.closest("a") : null;
    if (!a) return;
    var href = a.href;
    if (href && /^(https?:\/\/|mailto:|tel:)/.test(href) && a.target === "_blank") {
      window.__TARNWICK_INTERNALS__.invoke("plugin:shell|open", { path: href });
      e.preventDefault();
    }
  }
  function attach() { document.body.addEventListener("click", onClick); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach);
  else attach();
})();
)JS";

class ShellPlugin : public Plugin {
 public:
  explicit ShellPlugin(Host& host) : m_host(host) {}
  std::string_view name() const override { return "shell"; }
  std::string_view page_script() const override { return k_link_script; }

  bool handle(std::string_view command, const Call& call, const Responder& reply) override {
    if (command == "open") {
      reply(open(call));
    } else if (command == "execute" || command == "spawn" || command == "kill" || command == "stdin_write") {
      reply.reject("the shell scope allows no program");
    } else {
      return false;
    }
    return true;
  }

 private:
  Reply open(const Call& call) {
    TW_TRY(path, arg<std::string>(call, "path"));
    if (auto refusal = shell_open_refusal(path)) {
      return std::unexpected(std::move(*refusal));
    }
    if (auto opened = m_host.open_uri(path); !opened) {
      return std::unexpected(opened.error());
    }
    return Json();
  }

  Host& m_host;
};

}  // namespace

std::optional<std::string> shell_open_refusal(std::string_view path) {
  static const std::regex k_pattern{std::string(k_open_pattern), std::regex::ECMAScript};
  if (std::regex_search(path.begin(), path.end(), k_pattern)) {
    return std::nullopt;
  }
  return fmt::format("Scoped command argument at position 0 was found, but failed regex validation {}",
                     k_open_pattern);
}

std::unique_ptr<Plugin> make_shell_plugin(Host& host) { return std::make_unique<ShellPlugin>(host); }

}  // namespace tarnwick::webview
