#include "gateway/gateway_client.h"

// GCC 12 mistakes the allocation of Asio's coroutine frames for a mismatched
// new and delete pair (a false positive of -Wmismatched-new-delete).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "gateway/device_identity.h"
#include "platform/random.h"
#include "shell/paths.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::gateway {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<beast::tcp_stream>;
using Callback = std::function<void(GatewayAnswer)>;
using namespace std::chrono_literals;

constexpr log::Logger k_log("tarnwick::gateway::client");
// The gateway closes a connection whose handshake takes longer than 3 s.
constexpr auto k_open_limit = 3s;
// These four values appear both in the connect params and in the signed payload, so both must use
// the same constants or the signature would not match.
constexpr const char* k_client_id = "gateway-client";
constexpr const char* k_client_mode = "backend";
constexpr const char* k_role = "operator";
constexpr const char* k_platform = "linux";

// Wall-clock milliseconds since the epoch: the signedAt value of the proof, and part of the
// fallback idempotency key.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

GatewayFailure failure(GatewayFailure::Kind kind, std::string text, std::string code = {}) {
  return GatewayFailure{kind, std::move(text), std::move(code)};
}

// The error of a refused request or connect: its message, and the detail code
// when it has one (AUTH_TOKEN_MISMATCH, PAIRING_REQUIRED), else its code.
GatewayFailure answered_error(const Json& frame) {
  // A missing error field yields an empty object, and a non-object error yields an empty message
  // and code.
  const Json error = frame.value("error", Json::object());
  std::string message = error.is_object() ? error.value("message", "") : "";
  std::string code = error.is_object() ? error.value("code", "") : "";
  if (error.is_object() && error.contains("details") && error["details"].is_object()) {
    // For example, {"code":"INVALID","details":{"code":"PAIRING_REQUIRED"}} yields
    // PAIRING_REQUIRED. A details object without a code keeps INVALID.
    code = error["details"].value("code", code);
  }
  // With no message, the whole frame text is used so the failure is never blank.
  if (message.empty()) message = frame.dump();
  return failure(GatewayFailure::Kind::answered, std::move(message), std::move(code));
}

// Moves from idle to opening to open, and back to idle when the socket ends. Its members are
// touched only on m_strand, which submit and close reach by posting. Posted work and the open and
// read coroutines each hold a shared_ptr to it, which keeps it alive; timers hold only a weak one.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(const asio::any_io_executor& executor, std::uint16_t port)
      : m_strand(asio::make_strand(executor)), m_port(port) {}

  // From any thread; `done` runs once, on the connection's strand.
  void submit(GatewayRequest request, Callback done) {
    // Capturing self keeps the connection alive until the posted work runs.
    asio::post(m_strand, [self = shared_from_this(), request = std::move(request), done = std::move(done)]() mutable {
      self->enqueue(std::move(request), std::move(done));
    });
  }

  void close() {
    asio::post(m_strand, [self = shared_from_this()] {
      // Only an open socket is closed. That ends read_all's read, which fails every pending
      // request as lost. During opening this does nothing.
      if (self->m_socket && self->m_state == State::open) {
        beast::get_lowest_layer(*self->m_socket).cancel();
        beast::get_lowest_layer(*self->m_socket).close();
      }
    });
  }

 private:
  enum class State { idle, opening, open };
  // The timer is null while the request waits in m_waiting, and send sets it.
  struct Pending {
    GatewayRequest request;
    Callback done;
    std::shared_ptr<asio::steady_timer> timer;
  };

  // Only the idle state spawns open, so at most one handshake runs at a time and later requests
  // just queue.
  void enqueue(GatewayRequest request, Callback done) {
    if (m_state == State::open) {
      send(std::move(request), std::move(done));
      return;
    }
    m_waiting.push_back({std::move(request), std::move(done), nullptr});
    if (m_state == State::idle) {
      m_state = State::opening;
      asio::co_spawn(m_strand, open(shared_from_this()), asio::detached);
    }
  }

  void send(GatewayRequest request, Callback done) {
    // Ids run "1", "2" and so on, and can never equal "connect", the id the handshake uses.
    const std::string id = std::to_string(++m_next_id);
    Json frame = {{"type", "req"}, {"id", id}, {"method", request.method}, {"params", request.params}};
    auto timer = std::make_shared<asio::steady_timer>(m_strand, request.timeout);
    // The weak pointer means a pending timer does not keep the connection alive. A cancelled timer
    // reports an error and does nothing.
    timer->async_wait([weak = weak_from_this(), id](const boost::system::error_code& ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->finish(id, std::unexpected(failure(GatewayFailure::Kind::timeout, "the gateway did not answer in time")));
    });
    m_pending.emplace(id, Pending{std::move(request), std::move(done), std::move(timer)});
    write(frame.dump());
  }

  // The entry is removed before done runs, so a late timer or a second answer for the same id
  // finds nothing, and done runs once.
  void finish(const std::string& id, GatewayAnswer answer) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    Pending p = std::move(it->second);
    m_pending.erase(it);
    if (p.timer) p.timer->cancel();
    p.done(std::move(answer));
  }

  void fail_all(GatewayFailure why) {
    // A moved-out copy is walked, so the map is already empty when any callback runs.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, p] : pending) {
      if (p.timer) p.timer->cancel();
      p.done(std::unexpected(why));
    }
  }

  // Writes go out one at a time in queue order, because a WebSocket stream allows only one
  // outstanding write. m_writing marks a running write_all.
  void write(std::string text) {
    m_out.push_back(std::move(text));
    if (m_writing) return;
    m_writing = true;
    asio::co_spawn(m_strand, write_all(shared_from_this(), m_socket), asio::detached);
  }

  // The socket is held by shared_ptr so it outlives the write even if m_socket is reset. On a
  // write error the rest is dropped and the TCP layer closed, which ends read_all and fails the
  // pending requests.
  static asio::awaitable<void> write_all(std::shared_ptr<Connection> self, std::shared_ptr<Socket> socket) {
    while (!self->m_out.empty()) {
      boost::system::error_code ec;
      co_await socket->async_write(asio::buffer(self->m_out.front()), asio::redirect_error(asio::use_awaitable, ec));
      // The front string is popped only after its write, because the buffer points into it.
      self->m_out.pop_front();
      if (ec) {
        self->m_out.clear();
        beast::get_lowest_layer(*socket).close();
        break;
      }
    }
    self->m_writing = false;
  }

  // One text frame as JSON (an empty object for anything else); `ec` tells
  // why reading stopped.
  static asio::awaitable<Json> read_frame(Socket& socket, boost::system::error_code& ec) {
    // Parsing runs with exceptions off, so invalid text yields a non-object value that callers
    // skip. A read error returns null.
    beast::flat_buffer buffer;
    co_await socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return Json();
    co_return Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
  }

  std::string closed_text(const Socket& socket, const boost::system::error_code& ec) const {
    const auto& reason = socket.reason();
    // A close code means the gateway sent a close frame with a reason; otherwise only the error
    // message is known.
    if (reason.code != websocket::close_code::none) {
      return fmt::format("the gateway closed the connection ({}): {}", static_cast<int>(reason.code),
                         std::string(reason.reason.c_str()));
    }
    return "the connection to the gateway broke: " + ec.message();
  }

  // The handshake; on success the connection is open and reading.
  static asio::awaitable<void> open(std::shared_ptr<Connection> self) {
    auto opened = co_await self->handshake();
    if (!opened) {
      k_log.info("[网关] 无法连接网关 127.0.0.1:{}: {}", self->m_port, opened.error().text);
      // Back to idle, so a later request retries the handshake. Every waiting request gets the
      // same failure.
      self->m_state = State::idle;
      self->m_socket.reset();
      auto waiting = std::move(self->m_waiting);
      self->m_waiting.clear();
      for (auto& p : waiting) p.done(std::unexpected(opened.error()));
      co_return;
    }
    self->m_state = State::open;
    auto waiting = std::move(self->m_waiting);
    self->m_waiting.clear();
    // Waiting requests are sent in arrival order, each getting its id and timer now.
    for (auto& p : waiting) self->send(std::move(p.request), std::move(p.done));
    // open keeps self until reading ends.
    co_await self->read_all(self->m_socket);
  }

  asio::awaitable<std::expected<void, GatewayFailure>> handshake() {
    using Kind = GatewayFailure::Kind;
    // The identity is loaded, or created, at every handshake; failing to do so makes the gateway
    // count as unreachable.
    auto identity = load_or_create_device_identity(device_identity_path());
    if (!identity) co_return std::unexpected(failure(Kind::unreachable, identity.error()));
    auto socket = std::make_shared<Socket>(m_strand);
    auto& tcp_layer = beast::get_lowest_layer(*socket);
    // The stream's expiry covers every operation until expires_never. The 3 s thus bounds the
    // connect, the upgrade, the challenge and the connect reply together.
    tcp_layer.expires_after(k_open_limit);
    boost::system::error_code ec;
    co_await tcp_layer.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), m_port),
                                     asio::redirect_error(asio::use_awaitable, ec));
    // The k_no_listener code marks the case where nothing accepted the TCP connection.
    if (ec) co_return std::unexpected(failure(Kind::unreachable, "no gateway listens: " + ec.message(), k_no_listener));
    socket->set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, "tarnwick/" TARNWICK_VERSION);
    }));
    co_await socket->async_handshake(fmt::format("127.0.0.1:{}", m_port), "/",
                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(failure(Kind::unreachable, "the WebSocket handshake failed: " + ec.message()));

    // The gateway speaks first: the nonce our signature must cover.
    std::string nonce;
    // Frames before the challenge are ignored. A challenge whose nonce is blank after trimming
    // ends the handshake.
    while (nonce.empty()) {
      const Json frame = co_await read_frame(*socket, ec);
      if (ec) co_return std::unexpected(failure(Kind::unreachable, closed_text(*socket, ec)));
      if (frame.is_object() && frame.value("type", "") == "event" && frame.value("event", "") == "connect.challenge") {
        const Json payload = frame.value("payload", Json::object());
        nonce = payload.is_object() ? trimmed(payload.value("nonce", "")) : "";
        if (nonce.empty()) co_return std::unexpected(failure(Kind::unreachable, "the gateway's challenge has no nonce"));
      }
    }
    const std::string token = gateway_token();
    const std::int64_t signed_at = now_ms();
    // These fields must match what connect_params sends, since the gateway checks the signature
    // against them.
    ConnectProof proof{identity->device_id, k_client_id, k_client_mode, k_role, operator_scopes(), signed_at,
                       token,               nonce,       k_platform,    ""};
    const Json params = connect_params(token, nonce, signed_at, identity->device_id, base64url(identity->public_key),
                                       sign_payload(*identity, device_auth_payload(proof)));
    const Json request = {{"type", "req"}, {"id", "connect"}, {"method", "connect"}, {"params", params}};
    co_await socket->async_write(asio::buffer(request.dump()), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(failure(Kind::unreachable, closed_text(*socket, ec)));
    for (;;) {
      const Json frame = co_await read_frame(*socket, ec);
      if (ec) co_return std::unexpected(failure(Kind::unreachable, closed_text(*socket, ec)));
      // Any frame other than the reply with id "connect" is skipped while waiting.
      if (!frame.is_object() || frame.value("type", "") != "res" || frame.value("id", "") != "connect") continue;
      if (frame.value("ok", false) != true) {
        GatewayFailure refused = answered_error(frame);
        // A refusal keeps the gateway's message and code but is reported as unreachable, so
        // use_fallback returns true for it.
        refused.kind = Kind::unreachable;
        refused.text = "the gateway refused the connection: " + refused.text;
        co_return std::unexpected(refused);
      }
      break;
    }
    // From here on the WebSocket's own timeouts watch the connection: pings
    // when it is quiet, a close when the gateway stops answering.
    tcp_layer.expires_never();
    // idle_timeout with keep_alive_pings sends a ping after half the idle time without traffic,
    // and closes the stream at 40 s without an answer.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = 5s;
    limits.idle_timeout = 40s;
    limits.keep_alive_pings = true;
    socket->set_option(limits);
    // m_socket is set only after success, so a failed handshake never becomes the socket that is
    // read or written.
    m_socket = std::move(socket);
    k_log.debug("[网关] 已连接网关 127.0.0.1:{}", m_port);
    co_return std::expected<void, GatewayFailure>{};
  }

  asio::awaitable<void> read_all(std::shared_ptr<Socket> socket) {
    // self keeps the connection alive for as long as it is reading.
    auto self = shared_from_this();
    boost::system::error_code ec;
    for (;;) {
      const Json frame = co_await read_frame(*socket, ec);
      if (ec) break;
      if (frame.is_object()) handle(frame);
    }
    k_log.info("[网关] 与网关的连接已断开: {}", closed_text(*socket, ec));
    // State is reset only if this socket is still the current one.
    if (m_socket == socket) {
      m_socket.reset();
      m_state = State::idle;
    }
    // Requests in flight on this socket all fail as lost, with the close reason as text.
    fail_all(failure(GatewayFailure::Kind::lost, closed_text(*socket, ec)));
    // Requests that came in while the connection went down open a new one.
    if (!m_waiting.empty() && m_state == State::idle) {
      m_state = State::opening;
      asio::co_spawn(m_strand, open(self), asio::detached);
    }
  }

  void handle(const Json& frame) {
    const std::string type = frame.value("type", "");
    if (type == "event") {
      const std::string name = frame.value("event", "");
      // Tick events are dropped without reaching listeners.
      if (name == "tick") return;
      const Json payload = frame.value("payload", Json());
      // A listener may finish its own request; walk over a copy of the ids.
      std::vector<std::string> ids;
      for (const auto& [id, p] : m_pending) {
        // Each pending request with a listener gets every other event.
        if (p.request.listener) ids.push_back(id);
      }
      for (const auto& id : ids) {
        const auto it = m_pending.find(id);
        if (it != m_pending.end()) it->second.request.listener(name, payload);
      }
      return;
    }
    if (type != "res") return;
    const std::string id = frame.value("id", "");
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    const Json payload = frame.value("payload", Json());
    // For expect_final requests an "accepted" payload is only an interim reply. The request stays
    // pending, its timer still running, until a later "res".
    if (it->second.request.expect_final && payload.is_object() && payload.value("status", "") == "accepted") return;
    // ok must be exactly true, so a missing or non-boolean ok counts as refusal.
    if (frame.value("ok", false) == true) {
      finish(id, payload);
    } else {
      finish(id, std::unexpected(answered_error(frame)));
    }
  }

  asio::strand<asio::any_io_executor> m_strand;
  std::uint16_t m_port;
  State m_state = State::idle;
  std::shared_ptr<Socket> m_socket;
  std::vector<Pending> m_waiting;  // sent once the connection is open
  // Keyed by request id; each entry is finished by its answer, its timer or fail_all.
  std::map<std::string, Pending> m_pending;
  std::deque<std::string> m_out;
  bool m_writing = false;
  std::uint64_t m_next_id = 0;
};

// Guards g_connections, which callers on any thread use.
std::mutex g_mutex;
std::map<std::uint16_t, std::weak_ptr<Connection>> g_connections;

// The connection lives as long as someone waits on it or it is open and
// reading; the table only finds it.
std::shared_ptr<Connection> connection_for(const asio::any_io_executor& executor, std::uint16_t port) {
  std::lock_guard lock(g_mutex);
  auto connection = g_connections[port].lock();
  if (!connection) {
    connection = std::make_shared<Connection>(executor, port);
    g_connections[port] = connection;
  }
  return connection;
}

}  // namespace

bool GatewayFailure::use_fallback() const {
  // Unreachable always allows the fallback; an answered error allows it only when its text says
  // "unknown method".
  if (kind == Kind::unreachable) return true;
  return kind == Kind::answered && text.find("unknown method") != std::string::npos;
}

const std::vector<std::string>& operator_scopes() {
  // The same scopes go into the connect params and the signed proof.
  static const std::vector<std::string> scopes = {"operator.admin", "operator.read", "operator.write"};
  return scopes;
}

Json connect_params(const std::string& token, const std::string& nonce, std::int64_t now_ms, const std::string& device_id,
                    const std::string& public_key_b64, const std::string& signature_b64) {
  // Min and max protocol are both 3, so only version 3 is accepted. The device block carries the
  // same signedAt and nonce that were signed.
  return Json{{"minProtocol", 3},
              {"maxProtocol", 3},
              {"client",
               {{"id", k_client_id},
                {"displayName", "Tarnwick"},
                {"version", TARNWICK_VERSION},
                {"platform", k_platform},
                {"mode", k_client_mode}}},
              {"caps", Json::array()},
              {"role", k_role},
              {"scopes", operator_scopes()},
              {"auth", {{"token", token}}},
              {"device",
               {{"id", device_id},
                {"publicKey", public_key_b64},
                {"signature", signature_b64},
                {"signedAt", now_ms},
                {"nonce", nonce}}}};
}

std::string new_idempotency_key() {
  // Without the random source, the time and a counter still never repeat here.
  static std::atomic<std::uint64_t> counter{0};
  auto id = platform::random_uuid();
  // Without a UUID the key looks like "tarnwick-1737264000000-1"; the counter separates keys made
  // in the same millisecond.
  return id ? *id : fmt::format("tarnwick-{}-{}", now_ms(), ++counter);
}

asio::awaitable<GatewayAnswer> gateway_call(GatewayRequest request) {
  const auto executor = co_await asio::this_coro::executor;
  auto connection = connection_for(executor, request.port);
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(GatewayAnswer)>(
      [connection](auto handler, GatewayRequest req) {
        // The handler is move-only, but the callback is a std::function, which must be copyable,
        // so the handler is shared by pointer.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        const auto home = asio::get_associated_executor(*shared);
        connection->submit(std::move(req), [shared, home](GatewayAnswer answer) {
          // The answer is posted to the handler's own executor, so the awaiting coroutine resumes
          // there rather than on the connection's strand.
          asio::post(home, [shared, answer = std::move(answer)]() mutable { (*shared)(std::move(answer)); });
        });
      },
      asio::use_awaitable, std::move(request));
}

GatewayAnswer gateway_call_blocking(const asio::any_io_executor& executor, GatewayRequest request) {
  auto connection = connection_for(executor, request.port);
  auto promise = std::make_shared<std::promise<GatewayAnswer>>();
  auto answer = promise->get_future();
  // Room for the handshake and a margin is added to the request's timeout: a 10 s timeout waits at
  // most 15 s. The calling thread blocks until then.
  const auto limit = request.timeout + k_open_limit + 2s;
  connection->submit(std::move(request), [promise](GatewayAnswer a) { promise->set_value(std::move(a)); });
  // If the answer comes later, the callback still fills the shared promise, but nobody reads it.
  if (answer.wait_for(limit) != std::future_status::ready) {
    return std::unexpected(failure(GatewayFailure::Kind::timeout, "the gateway did not answer in time"));
  }
  return answer.get();
}

void close_gateway_connection(std::uint16_t port) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(g_mutex);
    // The lookup happens under the lock and the close outside it. With no live connection on the
    // port nothing happens.
    connection = g_connections[port].lock();
  }
  if (connection) connection->close();
}

}  // namespace tarnwick::gateway
