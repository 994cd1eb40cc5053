// Opening addresses in the user's default program, and the link listener that
// sends links with target "_blank" there. The shell scope holds no program.
#include <fmt/format.h>

#include <array>

#include "dispatch/args.h"
#include "util/text.h"
#include "webview/host.h"
#include "webview/plugins/plugin.h"

namespace tarnwick::webview {

using dispatch::arg;
using dispatch::CommandRequest;
using dispatch::Responder;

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

  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command == "open") {
      open(call, reply);
    } else if (command == "execute" || command == "spawn" || command == "kill" || command == "stdin_write") {
      reply.reject("the shell scope allows no program");
    } else {
      return false;
    }
    return true;
  }

 private:
  void open(const CommandRequest& call, const Responder& reply) {
    auto path = arg<std::string>(call, "path");
    if (!path) {
      reply.reject(std::move(path.error()));
      return;
    }
    if (auto refusal = shell_open_refusal(*path)) {
      reply.reject(std::move(*refusal));
      return;
    }
    m_host.open_uri(*path, [reply](std::expected<void, std::string> opened) {
      if (!opened) {
        reply.reject(std::move(opened.error()));
      } else {
        reply.resolve(Json());
      }
    });
  }

  Host& m_host;
};

}  // namespace

bool matches_open_pattern(std::string_view text) {
  // The pattern by hand: a regex engine recurses once per character of ".+",
  // and an address of some ten thousand characters ran the main thread out of
  // stack. After the prefix, "\w+" then ".+" holds exactly when the next
  // character is a word character and at least one more follows that is not a
  // line terminator (ECMAScript's "." takes anything else).
  static constexpr std::array<std::string_view, 4> k_prefixes{"mailto:", "tel:", "http://", "https://"};
  auto word = [](char c) { return is_ascii_alphanumeric(c) || c == '_'; };
  for (std::string_view prefix : k_prefixes) {
    const std::size_t n = prefix.size();
    if (text.starts_with(prefix) && text.size() > n + 1 && word(text[n]) && text[n + 1] != '\n' &&
        text[n + 1] != '\r') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> shell_open_refusal(std::string_view path) {
  // A NUL would pass the pattern and cut the address short on its way to the
  // launcher, which would then open another address than the one checked.
  if (path.find('\0') == std::string_view::npos && matches_open_pattern(path)) {
    return std::nullopt;
  }
  return fmt::format("Scoped command argument at position 0 was found, but failed regex validation {}", k_open_pattern);
}

std::unique_ptr<Plugin> make_shell_plugin(Host& host) { return std::make_unique<ShellPlugin>(host); }

}  // namespace tarnwick::webview
