// The updater plugin: "check" fetches the release manifest, "download_and_install"
// streams the package with its progress on a page channel, verifies it and
// replaces our executable. The resources plugin's "close" drops an update the
// page no longer wants; a download of it that is still running stops.
#include <boost/asio/post.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "dispatch/args.h"
#include "platform/environment.h"
#include "util/log.h"
#include "webview/bridge/event_hub.h"
#include "webview/context/app_context.h"
#include "webview/host.h"
#include "webview/plugins/plugin.h"
#include "webview/updater/updater.h"

namespace tarnwick::webview {

using dispatch::arg;
using dispatch::CommandRequest;
using dispatch::invalid_args_text;
using dispatch::optional_arg;
using dispatch::Responder;

namespace {

constexpr log::Logger k_log("tarnwick::webview::updater");

// One update handed to the page. closed is set by the resources plugin's close and read from the
// download task through the cancelled callback, so it is atomic.
struct HeldUpdate {
  Release release;
  std::atomic<bool> closed{false};
};

// The updates that "check" handed to the page, by resource id.
class UpdateResources {
 public:
  // Ids start at 1 and only grow, so a closed id never comes back. add runs in the task that check
  // posts to the call's executor, while find and close run from handle, and the mutex orders them.
  std::uint64_t add(Release release) {
    auto held = std::make_shared<HeldUpdate>();
    held->release = std::move(release);
    std::lock_guard lock(m_mutex);
    const std::uint64_t rid = m_next++;
    m_held.emplace(rid, std::move(held));
    return rid;
  }
  // The shared pointer keeps the update alive for a download that holds it, even after close has
  // erased the entry.
  std::shared_ptr<HeldUpdate> find(std::uint64_t rid) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(rid);
    return it == m_held.end() ? nullptr : it->second;
  }
  bool close(std::uint64_t rid) {
    std::lock_guard lock(m_mutex);
    const auto it = m_held.find(rid);
    if (it == m_held.end()) {
      return false;
    }
    // The flag is set before the entry is erased, so a running download sees the cancel through
    // its own pointer.
    it->second->closed = true;
    m_held.erase(it);
    return true;
  }

 private:
  mutable std::mutex m_mutex;
  std::uint64_t m_next = 1;
  std::map<std::uint64_t, std::shared_ptr<HeldUpdate>> m_held;
};

// Reads one text setting from the plugin's config, or returns "" when the config, the key or the
// right type is missing. With first_of_list, ["x", "y"] gives "x", and an empty list gives "".
std::string setting_text(const std::optional<Json>& config, const char* key, bool first_of_list) {
  if (!config || !config->is_object() || !config->contains(key)) {
    return {};
  }
  const Json& v = (*config)[key];
  if (first_of_list) {
    return v.is_array() && !v.empty() && v[0].is_string() ? v[0].get<std::string>() : std::string();
  }
  return v.is_string() ? v.get<std::string>() : std::string();
}

UpdaterSettings settings_from(const AppContext& context, bool automation) {
  UpdaterSettings s;
  const auto config = context.plugin_config("updater");
  s.endpoint = setting_text(config, "endpoints", true);
  s.pubkey = setting_text(config, "pubkey", false);
  // The tests in the real window point an automation session at an update
  // server and key of their own.
  if (automation) {
    // Each variable replaces its setting only when it is set; otherwise the config value stays.
    if (auto v = platform::get_env("TARNWICK_UPDATER_ENDPOINT")) {
      s.endpoint = *v;
    }
    if (auto v = platform::get_env("TARNWICK_UPDATER_PUBKEY")) {
      s.pubkey = *v;
    }
  }
  std::error_code ec;
  // With the error code, a failed read leaves the executable path empty instead of throwing.
  s.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  s.current_version = context.package.version;
  return s;
}

// An empty date or empty notes go to the page as null rather than as an empty text.
Json describe(std::uint64_t rid, const UpdaterSettings& settings, const Release& r) {
  return Json{{"rid", rid},
              {"currentVersion", settings.current_version},
              {"version", r.version},
              {"date", r.date.empty() ? Json() : Json(r.date)},
              {"body", r.notes.empty() ? Json() : Json(r.notes)},
              {"rawJson", r.raw}};
}

class UpdaterPlugin : public Plugin {
 public:
  UpdaterPlugin(UpdaterSettings settings, Host& host, EventHub& events, std::shared_ptr<UpdateResources> resources)
      : m_settings(std::move(settings)), m_host(host), m_events(events), m_resources(std::move(resources)) {}

  std::string_view name() const override { return "updater"; }

  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command == "check") {
      check(call, reply);
    } else if (command == "download_and_install") {
      download_and_install(call, reply);
    } else {
      return false;
    }
    return true;
  }

 private:
  // The check runs in a task on the call's executor, not in handle. An error rejects the call, and
  // no release resolves it with null. A release is held under a new id, and the description
  // carries that id.
  void check(const CommandRequest& call, const Responder& reply) {
    boost::asio::post(call.executor, [this, reply] {
      auto found = check_for_update(m_settings);
      if (!found) {
        k_log.warn("[更新] 检查失败: {}", found.error());
        reply.reject(found.error());
      } else if (!*found) {
        reply.resolve(Json());
      } else {
        const Release& r = **found;
        reply.resolve(describe(m_resources->add(r), m_settings, r));
      }
    });
  }

  // The checks run in this order, and each one refuses the call if it fails: the rid argument, the
  // onEvent channel, then whether the update is still held. Only after all three does the work go
  // to the executor.
  void download_and_install(const CommandRequest& call, const Responder& reply) {
    auto rid = arg<std::uint64_t>(call, "rid");
    if (!rid) {
      reply.reject(rid.error());
      return;
    }
    auto raw = optional_arg<Json>(call, "onEvent");
    // A missing or unreadable onEvent is handed to parse_channel as null.
    auto id = parse_channel(raw ? raw->value_or(Json()) : Json());
    if (!id) {
      reply.reject(invalid_args_text("onEvent", call.name, "expected a channel"));
      return;
    }
    auto held = m_resources->find(*rid);
    if (!held) {
      reply.reject(fmt::format("the update {} is no longer held (check again)", *rid));
      return;
    }
    const PageChannel channel = m_events.channel(*id);
    boost::asio::post(call.executor, [this, reply, held, channel] {
      // Messages keep their order by index; the page hands them over in it.
      auto index = std::make_shared<std::uint64_t>(0);
      auto send = [this, channel, index](Json message) {
        // The index is taken when the event fires in the download task, so messages carry the
        // order of the events even though each is delivered later on the main loop.
        m_host.post([this, channel, i = (*index)++, message = std::move(message)] {
          m_events.send_channel(channel, i, message);
        });
      };
      DownloadEvents events;
      // These callbacks capture send by reference, and send lives only for this task.
      events.started = [&](std::optional<std::uint64_t> length) {
        send(Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json()}}}});
      };
      events.progress = [&](std::uint64_t chunk) {
        send(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
      };
      events.finished = [&] { send(Json{{"event", "Finished"}}); };
      // The download polls this; it turns true once the page has closed the update.
      events.cancelled = [held] { return held->closed.load(); };
      auto done = webview::download_and_install(m_settings, held->release, events);
      // end is the number of messages sent. Started, two Progress and Finished take indexes 0 to 3
      // and give an end of 4. The channel is ended this way on failure as well as on success.
      m_host.post([this, channel, end = *index] { m_events.end_channel(channel, end); });
      if (done) {
        reply.resolve(Json());
      } else {
        k_log.warn("[更新] 下载或安装失败: {}", done.error());
        reply.reject(done.error());
      }
    });
  }

  UpdaterSettings m_settings;
  Host& m_host;
  EventHub& m_events;
  std::shared_ptr<UpdateResources> m_resources;
};

// close refuses an unknown id, so closing the same update twice fails the second time.
class ResourcesPlugin : public Plugin {
 public:
  explicit ResourcesPlugin(std::shared_ptr<UpdateResources> resources) : m_resources(std::move(resources)) {}
  std::string_view name() const override { return "resources"; }
  bool handle(std::string_view command, const CommandRequest& call, const Responder& reply) override {
    if (command != "close") {
      return false;
    }
    auto rid = arg<std::uint64_t>(call, "rid");
    if (!rid) {
      reply.reject(rid.error());
    } else if (!m_resources->close(*rid)) {
      reply.reject(fmt::format("resource id {} is invalid", *rid));
    } else {
      reply.resolve(Json());
    }
    return true;
  }

 private:
  std::shared_ptr<UpdateResources> m_resources;
};

}  // namespace

UpdaterPlugins make_updater_plugins(PluginDeps deps) {
  // Both plugins share one resource table, so an update that check holds can be closed through the
  // resources plugin.
  auto resources = std::make_shared<UpdateResources>();
  return {
      std::make_unique<UpdaterPlugin>(settings_from(deps.context, deps.automation), deps.host, deps.events, resources),
      std::make_unique<ResourcesPlugin>(resources)};
}

}  // namespace tarnwick::webview
