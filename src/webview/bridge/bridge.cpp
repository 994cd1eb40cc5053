/*
 * Routes every call the page makes, checking names in a fixed order: the first-frame report and
 * the automation hooks are handled here, a "plugin:" name goes through the permission check to the
 * plugin of that name, and anything else goes to the dispatcher. Every answer, from any thread, is
 * posted back to the host's main loop before it reaches the page. Back-end events take the same
 * route to the event hub. page_script builds the injected bridge object, filling in the allowed
 * origins and the page key, and appends each plugin's script.
 */
#include "webview/bridge/bridge.h"

#include <boost/asio/post.hpp>

#include "dispatch/args.h"
#include "dispatch/failure.h"
#include "util/log.h"
#include "util/text.h"
#include "webview/host.h"

namespace tarnwick::webview {

using dispatch::arg;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::internal_error_text;
using dispatch::not_found_text;
using dispatch::optional_arg;
using dispatch::Responder;

namespace {

constexpr log::Logger k_log("tarnwick::webview");

// Defines the bridge object that the page looks for. Each call posts through the
// script message handler with reply, so its own reply settles its promise;
// callbacks (event listeners, channels) are kept by id for pushed deliveries.
constexpr std::string_view k_bridge_script = R"JS(
(function () {
  if (window.__TARNWICK_INTERNALS__ || @ORIGINS@.indexOf(window.location.origin) < 0) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnwick;
  if (!handler) return;
  var key = "@KEY@";
  // This document's own token: deliveries meant for the document before it
  // (listeners of a page that was reloaded) are ignored.
  var page = Array.prototype.map.call(crypto.getRandomValues(new Uint32Array(4)), function (n) {
    return n.toString(16);
  }).join("");
  var callbacks = new Map();
  var next = 1;
  function send(cmd, args, payload) {
    var message = { key: key, page: page, cmd: cmd, args: args === undefined ? {} : args };
    if (payload) message.payload = payload;
    return handler.postMessage(message).then(function (text) {
      var r = JSON.parse(text);
      if ("error" in r) throw r.error;
      return r.value;
    });
  }
  var internals = Object.freeze({
    invoke: function (cmd, args) {
      // Raw bytes are no arguments object: the call says it carried bytes
      // (WebKit's messages would turn them into a plain object), and every
      // command refuses them at its first argument.
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) return send(String(cmd), {}, "bytes");
      try { args = JSON.parse(JSON.stringify(args === undefined ? {} : args)); }
      catch (e) { return Promise.reject(String(e)); }
      return send(String(cmd), args);
    },
    transformCallback: function (fn, once) {
      var id = next++;
      callbacks.set(id, { fn: fn, once: !!once });
      return id;
    },
    unregisterCallback: function (id) { callbacks.delete(id); },
    // Messages are handed over strictly in index order; the end marker carries
    // the index after the last message, and the channel goes away once every
    // message before it has been handed over.
    channel: function (onmessage) {
      var held = new Map();
      var nextIndex = 0;
      var endIndex = -1;
      var id = internals.transformCallback(function (wire) {
        if (wire.end) endIndex = wire.index;
        else if (wire.index >= nextIndex) held.set(wire.index, wire.message);
        while (held.has(nextIndex)) {
          var m = held.get(nextIndex);
          held.delete(nextIndex);
          nextIndex += 1;
          onmessage(m);
        }
        if (endIndex >= 0 && nextIndex >= endIndex) callbacks.delete(id);
      });
      return id;
    },
    deliver: function (id, payload, to) {
      if (to !== undefined && to !== page) return;
      var c = callbacks.get(id);
      if (!c) return;
      if (c.once) callbacks.delete(id);
      c.fn(payload);
    }
  });
  Object.defineProperty(window, "__TARNWICK_INTERNALS__", { value: internals });
  window.addEventListener("load", function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      var content = performance.getEntriesByName("first-contentful-paint")[0];
      send("__tarnwick__|first_frame", { ms: Math.round(performance.now()),
                                         content: content ? Math.round(content.startTime) : -1 }).catch(function () {});
    }); });
  });
})();
)JS";

}  // namespace

// Members are built in their declaration order. m_events exists before the plugins that are handed
// a reference to it, and the dispatcher, which gets this bridge as its event sink, comes last.
Bridge::Bridge(const AppContext& context, CommandTable table, Host& host, BridgeOptions options)
    : m_context(context),
      m_host(host),
      m_options(options),
      m_events(host, "main"),
      m_plugins(make_plugins(PluginDeps{context, host, m_events, options.automation})),
      m_dispatcher(std::move(table), *this, options.workers) {}

Bridge::~Bridge() = default;

void Bridge::call(BridgeCall call, Responder::Sink answer) {
  // Answers from workers reach the page through the main loop only.
  Responder reply([host = &m_host, answer = std::move(answer)](CommandReply r) {
    host->post([answer, r = std::move(r)]() mutable { answer(std::move(r)); });
  });
  // Internal names are tried first, then "plugin:" names; only a name that neither claims reaches
  // the application's command table.
  if (internal_call(call, reply)) {
    return;
  }
  if (auto pc = split_plugin_command(call.name)) {
    plugin_call(call, *pc, reply);
    return;
  }
  // The name is copied because call.name is moved into the dispatcher but is still needed for the
  // not-found text.
  const std::string name = call.name;
  if (!m_dispatcher.dispatch_command(
          std::move(call.name), std::move(call.args), [reply](CommandReply r) { reply(std::move(r)); }, call.payload)) {
    reply.reject(not_found_text(name));
  }
}

void Bridge::plugin_call(const BridgeCall& call, const PluginCommand& pc, const Responder& reply) {
  // The check sees the full name together with the window and whether the content is local or
  // remote, so a remote page can be refused a command that a local one may use. A refusal text
  // ends the call.
  if (auto refusal = m_context.permissions.check(call.name, call.window, call.content)) {
    reply.reject(std::move(*refusal));
    return;
  }
  for (const auto& plugin : m_plugins) {
    if (plugin->name() != pc.plugin) {
      continue;
    }
    const CommandRequest c{call.name, call.args, m_dispatcher.executor(), this, call.payload};
    try {
      // handle returns false for a command the plugin does not know. That breaks out of the loop
      // to the not-found text, which names only the part after the "|". An exception thrown by the
      // plugin becomes the internal-error text rather than escaping.
      if (plugin->handle(pc.command, c, reply)) {
        return;
      }
    } catch (...) {
      reply.reject(internal_error_text(call.name, std::current_exception()));
      return;
    }
    break;
  }
  reply.reject(not_found_text(pc.command));
}

bool Bridge::internal_call(const BridgeCall& call, const Responder& reply) {
  // Arguments are decoded as the commands decode theirs: whatever the page
  // sends, a wrong type is answered with the invalid-args text.
  const CommandRequest c{call.name, call.args, m_dispatcher.executor(), this, call.payload};
  // The first-frame report is taken from any page and only logged. Its content value is -1 when
  // the page found no first-contentful-paint entry.
  if (call.name == "__tarnwick__|first_frame") {
    auto ms = arg<double>(c, "ms");
    if (!ms) {
      reply.reject(ms.error());
      return true;
    }
    auto content = optional_arg<double>(c, "content");
    if (!content) {
      reply.reject(content.error());
      return true;
    }
    k_log.debug("the page painted its first frame ({} ms after its navigation began, its first content at {} ms)", *ms,
                content->value_or(-1));
    reply.resolve(Json());
    return true;
  }
  // Without the automation option the hook names are treated like any other name, so an unknown
  // one gets the not-found text.
  if (!m_options.automation) {
    return false;
  }
  if (call.name == "__automation__|emit") {
    // Sent from a worker, as the back end's own events are.
    auto event = arg<std::string>(c, "event");
    auto payload = optional_arg<Json>(c, "payload");
    if (!event || !payload) {
      reply.reject(!event ? event.error() : payload.error());
      return true;
    }
    // Posting to a worker first gives this event the same path as one the back end emits: emit
    // then posts it on to the main loop.
    boost::asio::post(m_dispatcher.executor(),
                      [this, event = *event, payload = payload->value_or(Json())] { emit(event, payload); });
    reply.resolve(Json());
    return true;
  }
  if (call.name == "__automation__|channel") {
    // Sends `messages` on the channel in the index order `order`, then the end.
    auto raw = optional_arg<Json>(c, "channel");
    // A missing channel argument is handed to parse_channel as an empty Json. A failure in any of
    // the three arguments gives the single refusal text below.
    auto id = parse_channel(raw ? raw->value_or(Json()) : Json());
    auto messages = arg<std::vector<Json>>(c, "messages");
    auto order = arg<std::vector<std::uint64_t>>(c, "order");
    if (!id || !messages || !order) {
      reply.reject("channel, messages and order are required");
      return true;
    }
    boost::asio::post(m_dispatcher.executor(),
                      [this, channel = m_events.channel(*id), messages = *messages, order = *order] {
                        m_host.post([this, channel, messages, order] {
                          // Indices beyond the messages are skipped. The end marker carries
                          // messages.size() whatever the order, so the page closes the channel
                          // once it has handed over every index below that.
                          for (std::uint64_t i : order) {
                            if (i < messages.size()) {
                              m_events.send_channel(channel, i, messages[i]);
                            }
                          }
                          m_events.end_channel(channel, messages.size());
                        });
                      });
    reply.resolve(Json());
    return true;
  }
  return false;
}

void Bridge::emit(const std::string& event, const Json& payload) {
  // The hub is touched only on the main loop. The event and payload are copied into the task
  // because the caller may be a worker whose values go away.
  m_host.post([this, event, payload] { m_events.emit(event, payload); });
}

std::string Bridge::page_script(std::string_view key, const std::vector<std::string>& origins) const {
  // The origins go in as a JSON array literal, and the key is placed unchanged inside the script's
  // quotes. The plugin scripts then follow in the order of m_plugins.
  std::string script = replace_all(replace_all(k_bridge_script, "@ORIGINS@", Json(origins).dump()), "@KEY@", key);
  for (const auto& plugin : m_plugins) {
    script += plugin->page_script();
  }
  return script;
}

}  // namespace tarnwick::webview
