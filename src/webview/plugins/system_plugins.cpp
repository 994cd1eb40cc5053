// The file system, process, notification, dialog and opener plugins.
#include <fmt/format.h>

#include "dispatch/args.h"
#include "util/try.h"
#include "webview/host.h"
#include "webview/plugins/plugin.h"

namespace tarnwick::webview {

using dispatch::arg;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::field;
using dispatch::invalid_args_text;
using dispatch::optional_arg;
using dispatch::optional_field;
using dispatch::Responder;

namespace {

// The file system scope allows no path: every command is refused.
class FsPlugin : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    // These two are permission names. Returning false gives them the not-found text, like any
    // unknown command.
    if (command == "scope-app-index" || command == "scope-app-recursive") {
      return false;  // names of permissions, not commands
    }
    // The path is read only from an object argument that holds "path"; a missing or non-text path
    // gets the general refusal. Every other command, known or not, is refused here and never
    // carried out.
    const Json* path = call.args.is_object() && call.args.contains("path") ? &call.args["path"] : nullptr;
    if (path != nullptr && path->is_string()) {
      reply.reject(fmt::format("forbidden path: {}", path->get<std::string>()));
    } else {
      reply.reject("the file system scope allows no path");
    }
    return true;
  }
};

class ProcessPlugin : public Plugin {
 public:
  explicit ProcessPlugin(Host& host) : m_host(host) {}
  std::string_view name() const override { return "process"; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command == "exit") {
      // The code is optional and defaults to 0. A code that fails to parse refuses the call, and
      // the host is not asked to quit.
      auto code = optional_arg<std::int32_t>(call, "code");
      if (!code) {
        reply.reject(code.error());
        return true;
      }
      // The call is resolved before the host is asked to quit, and the same order holds for
      // restart.
      reply.resolve(Json());
      m_host.quit(code->value_or(0));
    } else if (command == "restart") {
      reply.resolve(Json());
      m_host.restart();
    } else {
      return false;
    }
    return true;
  }

 private:
  Host& m_host;
};

// Replaces the page's Notification with one that goes through the plugin.
constexpr std::string_view k_notification_script = R"JS(
(function () {
  var bridge = window.__TARNWICK_INTERNALS__;
  if (!bridge) return;
  var state = "default";
  function Notification(title, options) {
    options = options || {};
    bridge.invoke("plugin:notification|notify", { options: { title: String(title), body: options.body } })
      .catch(function () {});
  }
  Notification.requestPermission = function () {
    return bridge.invoke("plugin:notification|request_permission", {}).then(function (s) { state = s; return s; });
  };
  Object.defineProperty(Notification, "permission", { get: function () { return state; } });
  bridge.invoke("plugin:notification|is_permission_granted", {}).then(function (g) {
    state = g ? "granted" : "default";
  }, function () {});
  Object.defineProperty(window, "Notification", { value: Notification, configurable: true, writable: true });
})();
)JS";

// Backs the page script above. Every permission question is answered as granted, and notify passes
// a title and an optional body to the host.
class NotificationPlugin : public Plugin {
 public:
  explicit NotificationPlugin(Host& host) : m_host(host) {}
  std::string_view name() const override { return "notification"; }
  std::string_view page_script() const override { return k_notification_script; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command == "is_permission_granted") {
      // Always true, so the script's permission state becomes "granted" once its first call
      // returns.
      reply.resolve(true);
    } else if (command == "request_permission" || command == "permission_state") {
      reply.resolve("granted");
    } else if (command == "notify") {
      reply(notify(call));
    } else {
      return false;
    }
    return true;
  }

 private:
  CommandReply notify(const CommandRequest& call) {
    // options must be present and its title must be text; otherwise the call is refused with the
    // invalid-arguments text for "options".
    TW_TRY(options, arg<Json>(call, "options"));
    auto title = field<std::string>(options, "title");
    if (!title) {
      return std::unexpected(invalid_args_text("options", call.name, title.error()));
    }
    auto body = optional_field<std::string>(options, "body");
    // A body that is missing or fails to read as text is passed as no body, and the notification
    // still goes out.
    m_host.notify(*title, body ? *body : std::nullopt);
    return Json();
  }

  Host& m_host;
};

// Builds the host's dialog request from the optional options object. A missing object counts as
// empty, so every field takes its default: no title, no default path, a single file, not a
// directory, and no filters.
std::expected<FileDialogRequest, std::string> dialog_request(const CommandRequest& call, FileDialogRequest::Kind kind) {
  FileDialogRequest req;
  req.kind = kind;
  TW_TRY(options, optional_arg<Json>(call, "options"));
  const Json o = options.value_or(Json::object());
  auto bad = [&](const std::string& why) { return std::unexpected(invalid_args_text("options", call.name, why)); };
  auto title = optional_field<std::string>(o, "title");
  auto default_path = optional_field<std::string>(o, "defaultPath");
  auto multiple = optional_field<bool>(o, "multiple");
  auto directory = optional_field<bool>(o, "directory");
  // If any of these four fails to read, the whole call is refused; none of them is dropped alone.
  if (!title || !default_path || !multiple || !directory) {
    return bad("title and defaultPath must be texts, multiple and directory booleans");
  }
  req.title = *title;
  req.default_path = *default_path;
  req.multiple = multiple->value_or(false);
  req.directory = directory->value_or(false);
  // Absent or null filters mean none. For example, [{"name":"Images","extensions":["png","jpg"]}]
  // gives one filter. A single entry without a name, or without a list of extension texts, refuses
  // the whole call.
  if (o.contains("filters") && !o["filters"].is_null()) {
    if (!o["filters"].is_array()) {
      return bad("filters must be a list");
    }
    for (const Json& f : o["filters"]) {
      auto fname = field<std::string>(f, "name");
      auto exts = field<std::vector<std::string>>(f, "extensions");
      if (!fname || !exts) {
        return bad("each filter needs a name and a list of extensions");
      }
      req.filters.push_back({*fname, *exts});
    }
  }
  return req;
}

// Handles open and save the same way: both build one kind of request and differ only in its kind.
class DialogPlugin : public Plugin {
 public:
  explicit DialogPlugin(Host& host) : m_host(host) {}
  std::string_view name() const override { return "dialog"; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    FileDialogRequest::Kind kind;
    if (command == "open") {
      kind = FileDialogRequest::Kind::open;
    } else if (command == "save") {
      kind = FileDialogRequest::Kind::save;
    } else {
      return false;
    }
    // A bad request is refused here, before any dialog is shown.
    auto req = dialog_request(call, kind);
    if (!req) {
      reply.reject(req.error());
      return true;
    }
    // Whatever the dialog returns (a path, a list of paths, or null on cancel) resolves the call;
    // this path never rejects it.
    m_host.file_dialog(std::move(*req), [reply](Json chosen) { reply.resolve(std::move(chosen)); });
    return true;
  }

 private:
  Host& m_host;
};

// Ctrl- and shift-clicks on links go to the opener, which the permission list
// refuses, so they open nothing and do not navigate.
constexpr std::string_view k_opener_script = R"JS(
(function () {
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest("a") : null;
    if (!a || !a.href) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    if (!/^(https?:|mailto:|tel:)/.test(a.href)) return;
    e.preventDefault();
    window.__TARNWICK_INTERNALS__.invoke("plugin:opener|open_url", { url: a.href }).catch(function () {});
  });
})();
)JS";

// Only supplies the page script. It has no commands, so every opener call gets the not-found text.
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::string_view page_script() const override { return k_opener_script; }
  bool handle(std::string_view, const CommandRequest&, const Responder&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }
std::unique_ptr<Plugin> make_process_plugin(Host& host) { return std::make_unique<ProcessPlugin>(host); }
std::unique_ptr<Plugin> make_notification_plugin(Host& host) { return std::make_unique<NotificationPlugin>(host); }
std::unique_ptr<Plugin> make_dialog_plugin(Host& host) { return std::make_unique<DialogPlugin>(host); }
std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace tarnwick::webview
