#include "protocol/gateway_client.h"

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
#include <utility>

#include <fmt/format.h>

#include "home/paths.h"
#include "platform/random.h"
#include "protocol/device_identity.h"
#include "protocol/gateway_frames.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utc_time.h"

namespace tarnwick::protocol {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<beast::tcp_stream>;
using Callback = std::function<void(GatewayAnswer)>;
using namespace std::chrono_literals;

constexpr log::Logger k_log("tarnwick::gateway::client");
// The gateway closes a connection whose handshake takes longer than 3 s,
// counted from when it took the connection; a gateway still busy starting up
// can take seconds more before it does, so ours waits longer than its own.
constexpr auto k_open_limit = 10s;
constexpr const char* k_client_id = "gateway-client";
constexpr const char* k_client_mode = "backend";
constexpr const char* k_role = "operator";
constexpr const char* k_platform = "linux";
constexpr int k_protocol = 3;

GatewayFailure failure(GatewayFailure::Kind kind, std::string text, std::string code = {}) {
  return GatewayFailure{kind, std::move(text), std::move(code)};
}

// The error of a refused request or connect: its message and code.
GatewayFailure answered_error(const Frame& frame) {
  return failure(GatewayFailure::Kind::answered, frame.error_message, frame.error_code);
}

// What the user reads when something on the port does not complete our
// handshake, with the reason found.
GatewayFailure handshake_incomplete(std::uint16_t port, const std::string& reason) {
  return failure(GatewayFailure::Kind::unreachable, fmt::format("{} 端口上的网关未完成握手: {}", port, reason),
                 k_handshake_incomplete);
}

// Where a request is: queued until the connection opens, sent, or given up by
// its caller before it was sent (then it is never sent).
enum class Progress : int { queued, sent, abandoned };
using ProgressFlag = std::shared_ptr<std::atomic<Progress>>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(const asio::any_io_executor& executor, std::uint16_t port)
      : m_strand(asio::make_strand(executor)), m_port(port) {}

  // From any thread; `done` runs once, on the connection's strand (never for a
  // request abandoned before it was sent).
  void submit(GatewayRequest request, Callback done, ProgressFlag progress = nullptr) {
    asio::post(m_strand, [self = shared_from_this(), request = std::move(request), done = std::move(done),
                          progress = std::move(progress)]() mutable {
      self->enqueue({std::move(request), std::move(done), nullptr, std::move(progress)});
    });
  }

  void close() {
    asio::post(m_strand, [self = shared_from_this()] {
      if (self->m_socket && self->m_state == State::open) {
        beast::get_lowest_layer(*self->m_socket).cancel();
        beast::get_lowest_layer(*self->m_socket).close();
      }
    });
  }

 private:
  enum class State { idle, opening, open };
  enum class Phase { answer, acceptance, stream };
  struct Pending {
    GatewayRequest request;
    Callback done;
    std::shared_ptr<asio::steady_timer> timer;
    ProgressFlag progress;
    Phase phase = Phase::answer;
    std::chrono::steady_clock::time_point deadline{};
    std::uint64_t generation = 0;  // of the timer's current wait
  };

  // A coroutine of the connection's that throws (a fault of ours) ends the
  // connection and every request on it, with the reason logged.
  auto on_end(const char* what) {
    return [self = shared_from_this(), what](std::exception_ptr error) {
      if (!error) return;
      std::string text = "unknown error";
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        text = e.what();
      } catch (...) {
      }
      k_log.error("[网关] 连接的 {} 意外中止: {}", what, text);
      self->end_everything(fmt::format("the gateway connection failed: {}", text));
    };
  }

  void end_everything(const std::string& why) {
    if (m_socket) {
      beast::get_lowest_layer(*m_socket).cancel();
      beast::get_lowest_layer(*m_socket).close();
    }
    m_socket.reset();
    m_state = State::idle;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& p : waiting) {
      if (claim(p)) p.done(std::unexpected(failure(GatewayFailure::Kind::unreachable, why)));
    }
    fail_all(failure(GatewayFailure::Kind::lost, why));
  }

  // Marks the request as sent; false when its caller gave up on it first.
  static bool claim(const Pending& p) {
    if (!p.progress) return true;
    Progress expected = Progress::queued;
    return p.progress->compare_exchange_strong(expected, Progress::sent);
  }

  void enqueue(Pending p) {
    if (m_state == State::open) {
      send(std::move(p));
      return;
    }
    m_waiting.push_back(std::move(p));
    if (m_state == State::idle) {
      m_state = State::opening;
      asio::co_spawn(m_strand, open(shared_from_this()), on_end("handshake"));
    }
  }

  void send(Pending p) {
    if (!claim(p)) return;
    const std::string id = std::to_string(++m_next_id);
    const Json frame = {{"type", "req"}, {"id", id}, {"method", p.request.method}, {"params", p.request.params}};
    p.timer = std::make_shared<asio::steady_timer>(m_strand);
    p.deadline = std::chrono::steady_clock::now() + p.request.timeout;
    const bool staged = p.request.expect_final && p.request.accept_timeout.count() > 0;
    p.phase = staged ? Phase::acceptance : Phase::answer;
    auto& pending = m_pending.emplace(id, std::move(p)).first->second;
    arm(id, pending, staged ? pending.request.accept_timeout : pending.request.timeout);
    write(frame.dump());
  }

  // (Re)starts the request's timer: `limit` from now, never past its deadline.
  void arm(const std::string& id, Pending& p, std::chrono::milliseconds limit) {
    const auto at = std::min(p.deadline, std::chrono::steady_clock::now() + limit);
    const std::uint64_t generation = ++p.generation;
    p.timer->expires_at(at);
    p.timer->async_wait([weak = weak_from_this(), id, generation](const boost::system::error_code& ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->expire(id, generation);
    });
  }

  void expire(const std::string& id, std::uint64_t generation) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end() || it->second.generation != generation) return;
    const Pending& p = it->second;
    const bool overall = std::chrono::steady_clock::now() >= p.deadline;
    std::string code;
    if (!overall && p.phase == Phase::acceptance) code = k_accept_timeout;
    if (!overall && p.phase == Phase::stream) code = k_idle_timeout;
    finish(id, std::unexpected(failure(GatewayFailure::Kind::timeout, "the gateway did not answer in time", code)));
  }

  // The request moved on (accepted, or an event of its own): its limit starts again.
  void progressed(const std::string& id, Pending& p) {
    if (p.request.idle_timeout.count() > 0) {
      p.phase = Phase::stream;
      arm(id, p, p.request.idle_timeout);
    } else if (p.phase == Phase::acceptance) {
      p.phase = Phase::answer;
      arm(id, p, p.request.timeout);
    }
  }

  void finish(const std::string& id, GatewayAnswer answer) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    Pending p = std::move(it->second);
    m_pending.erase(it);
    if (p.timer) p.timer->cancel();
    p.done(std::move(answer));
  }

  void fail_all(GatewayFailure why) {
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& [id, p] : pending) {
      if (p.timer) p.timer->cancel();
      p.done(std::unexpected(why));
    }
  }

  void write(std::string text) {
    m_out.push_back(std::move(text));
    if (m_writing) return;
    m_writing = true;
    asio::co_spawn(m_strand, write_all(shared_from_this(), m_socket), on_end("writer"));
  }

  static asio::awaitable<void> write_all(std::shared_ptr<Connection> self, std::shared_ptr<Socket> socket) {
    while (!self->m_out.empty()) {
      boost::system::error_code ec;
      co_await socket->async_write(asio::buffer(self->m_out.front()), asio::redirect_error(asio::use_awaitable, ec));
      self->m_out.pop_front();
      if (ec) {
        self->m_out.clear();
        beast::get_lowest_layer(*socket).close();
        break;
      }
    }
    self->m_writing = false;
  }

  // One frame, its members' types checked; `ec` tells why reading stopped,
  // the error text why the frame is malformed.
  static asio::awaitable<std::expected<Frame, std::string>> read_frame(Socket& socket, boost::system::error_code& ec) {
    beast::flat_buffer buffer;
    co_await socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return Frame{};
    if (!socket.got_text()) co_return std::unexpected(std::string("a binary frame"));
    co_return read_gateway_frame(beast::buffers_to_string(buffer.data()));
  }

  std::string closed_text(const Socket& socket, const boost::system::error_code& ec) const {
    const auto& reason = socket.reason();
    if (reason.code != websocket::close_code::none) {
      return fmt::format("the gateway closed the connection ({}): {}", static_cast<int>(reason.code),
                         cut_text(reason.reason.c_str(), k_error_text_limit));
    }
    return "the connection to the gateway broke: " + ec.message();
  }

  // The handshake; on success the connection is open and reading.
  static asio::awaitable<void> open(std::shared_ptr<Connection> self) {
    auto opened = co_await self->handshake();
    if (!opened) {
      k_log.info("[网关] 无法连接网关 127.0.0.1:{}: {}", self->m_port, opened.error().text);
      self->m_state = State::idle;
      self->m_socket.reset();
      auto waiting = std::move(self->m_waiting);
      self->m_waiting.clear();
      for (auto& p : waiting) {
        if (claim(p)) p.done(std::unexpected(opened.error()));
      }
      co_return;
    }
    self->m_state = State::open;
    auto waiting = std::move(self->m_waiting);
    self->m_waiting.clear();
    for (auto& p : waiting) self->send(std::move(p));
    co_await self->read_all(self->m_socket);
  }

  asio::awaitable<std::expected<void, GatewayFailure>> handshake() {
    using Kind = GatewayFailure::Kind;
    auto socket = std::make_shared<Socket>(m_strand);
    socket->read_message_max(k_frame_limit);
    auto& tcp_layer = beast::get_lowest_layer(*socket);
    tcp_layer.expires_after(k_open_limit);
    boost::system::error_code ec;
    co_await tcp_layer.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), m_port),
                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(failure(Kind::unreachable, "no gateway listens: " + ec.message(), k_no_listener));
    // Our identity is read (or made) only once something listens, so that a
    // home where it cannot be kept still tells "nothing listens" apart.
    auto identity = load_or_create_device_identity(device_identity_path());
    if (!identity) co_return std::unexpected(failure(Kind::unreachable, identity.error()));
    // From here on something listens: whatever goes wrong, it is not a gateway we can talk to.
    const auto incomplete = [this](const std::string& reason) {
      return std::unexpected(handshake_incomplete(m_port, reason));
    };
    socket->set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "tarnwick/" TARNWICK_VERSION); }));
    co_await socket->async_handshake(fmt::format("127.0.0.1:{}", m_port), "/",
                                     asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return incomplete("the WebSocket handshake failed: " + ec.message());

    // The gateway speaks first: the nonce our signature must cover.
    std::string nonce;
    while (nonce.empty()) {
      auto frame = co_await read_frame(*socket, ec);
      if (ec) co_return incomplete(closed_text(*socket, ec));
      if (!frame) co_return incomplete(frame.error());
      if (frame->type != Frame::Type::event || frame->event != "connect.challenge") continue;
      auto given = frame->payload.is_object() ? string_member(frame->payload, "nonce")
                                              : std::expected<std::optional<std::string>, std::string>();
      if (!given) co_return incomplete("in the challenge: " + given.error());
      nonce = trimmed(given->value_or(""));
      if (nonce.empty()) co_return incomplete("the gateway's challenge has no nonce");
    }
    const std::string token = home::gateway_token();
    const std::int64_t signed_at = now_ms();
    ConnectProof proof{identity->device_id, k_client_id, k_client_mode, k_role,     operator_scopes(),
                       signed_at,           token,       nonce,         k_platform, ""};
    const Json params = connect_params(token, nonce, signed_at, identity->device_id, base64url(identity->public_key),
                                       sign_payload(*identity, device_auth_payload(proof)));
    const Json request = {{"type", "req"}, {"id", "connect"}, {"method", "connect"}, {"params", params}};
    co_await socket->async_write(asio::buffer(request.dump()), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return incomplete(closed_text(*socket, ec));
    for (;;) {
      auto frame = co_await read_frame(*socket, ec);
      if (ec) co_return incomplete(closed_text(*socket, ec));
      if (!frame) co_return incomplete(frame.error());
      if (frame->type != Frame::Type::response || frame->id != "connect") continue;
      if (!frame->ok) {
        GatewayFailure refused = answered_error(*frame);
        refused.kind = Kind::unreachable;
        refused.text = "the gateway refused the connection: " + refused.text;
        co_return std::unexpected(refused);
      }
      if (auto fault = hello_fault(frame->payload, k_protocol)) co_return incomplete(*fault);
      break;
    }
    // From here on the WebSocket's own timeouts watch the connection: pings
    // when it is quiet, a close when the gateway stops answering.
    tcp_layer.expires_never();
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = 5s;
    limits.idle_timeout = 40s;
    limits.keep_alive_pings = true;
    socket->set_option(limits);
    m_socket = std::move(socket);
    k_log.debug("[网关] 已连接网关 127.0.0.1:{}", m_port);
    co_return std::expected<void, GatewayFailure>{};
  }

  asio::awaitable<void> read_all(std::shared_ptr<Socket> socket) {
    auto self = shared_from_this();
    boost::system::error_code ec;
    std::string why;
    for (;;) {
      auto frame = co_await read_frame(*socket, ec);
      if (ec) {
        why = closed_text(*socket, ec);
        k_log.info("[网关] 与网关的连接已断开: {}", why);
        break;
      }
      if (frame) frame = handle(std::move(*frame));
      if (!frame) {
        why = "the gateway sent a malformed frame: " + frame.error();
        k_log.warn("[网关] {}; 关闭连接", why);
        break;
      }
    }
    const bool malformed = !ec;
    if (m_socket == socket) {
      m_socket.reset();
      m_state = State::idle;
    }
    fail_all(failure(GatewayFailure::Kind::lost, why));
    // Requests that came in while the connection went down open a new one.
    if (!m_waiting.empty() && m_state == State::idle) {
      m_state = State::opening;
      asio::co_spawn(m_strand, open(self), on_end("handshake"));
    }
    // The peer is told why (its answer to our close is waited for no longer
    // than the WebSocket's own time-outs allow).
    if (malformed) {
      websocket::close_reason reason(websocket::close_code::protocol_error);
      co_await socket->async_close(reason, asio::redirect_error(asio::use_awaitable, ec));
    }
    beast::get_lowest_layer(*socket).close();
  }

  // Hands the frame to its request; the frame back, or why it is malformed.
  std::expected<Frame, std::string> handle(Frame frame) {
    if (frame.type == Frame::Type::event) {
      if (frame.event == "tick") return frame;
      // A listener may finish its own request; walk over a copy of the ids.
      std::vector<std::string> ids;
      for (const auto& [id, p] : m_pending) {
        if (p.request.listener) ids.push_back(id);
      }
      for (const auto& id : ids) {
        const auto it = m_pending.find(id);
        if (it == m_pending.end()) continue;
        const ListenVerdict verdict = it->second.request.listener(frame.event, frame.payload);
        if (verdict.kind == ListenVerdict::Kind::progress) progressed(id, it->second);
        if (verdict.kind == ListenVerdict::Kind::stop) {
          finish(id, std::unexpected(failure(GatewayFailure::Kind::stopped, verdict.why)));
        }
      }
      return frame;
    }
    if (frame.type != Frame::Type::response) return frame;
    const auto it = m_pending.find(frame.id);
    if (it == m_pending.end()) return frame;
    if (it->second.request.expect_final && frame.ok && frame.payload.is_object()) {
      auto status = string_member(frame.payload, "status");
      if (!status) return std::unexpected("in the answer to " + it->second.request.method + ": " + status.error());
      if (status->value_or("") == "accepted") {
        progressed(frame.id, it->second);
        if (auto accepted = std::exchange(it->second.request.on_accepted, nullptr)) accepted();
        return frame;
      }
    }
    if (frame.ok) {
      finish(frame.id, frame.payload);
    } else {
      finish(frame.id, std::unexpected(answered_error(frame)));
    }
    return frame;
  }

  asio::strand<asio::any_io_executor> m_strand;
  std::uint16_t m_port;
  State m_state = State::idle;
  std::shared_ptr<Socket> m_socket;
  std::vector<Pending> m_waiting;  // sent once the connection is open
  std::map<std::string, Pending> m_pending;
  std::deque<std::string> m_out;
  bool m_writing = false;
  std::uint64_t m_next_id = 0;
};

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
  if (kind == Kind::unreachable) return code != k_handshake_incomplete;
  return kind == Kind::answered && text.find("unknown method") != std::string::npos;
}

const std::vector<std::string>& operator_scopes() {
  static const std::vector<std::string> scopes = {"operator.admin", "operator.read", "operator.write"};
  return scopes;
}

Json connect_params(const std::string& token, const std::string& nonce, std::int64_t now_ms,
                    const std::string& device_id, const std::string& public_key_b64, const std::string& signature_b64) {
  return Json{{"minProtocol", k_protocol},
              {"maxProtocol", k_protocol},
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
  return id ? *id : fmt::format("tarnwick-{}-{}", now_ms(), ++counter);
}

asio::awaitable<GatewayAnswer> gateway_call(GatewayRequest request) {
  const auto executor = co_await asio::this_coro::executor;
  // Named, not a temporary of the co_await: GCC 12 destroys a lambda
  // temporary there twice, and with it a reference to the connection.
  auto connection = connection_for(executor, request.port);
  const auto initiation = [connection](auto handler, GatewayRequest req) {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    const auto home = asio::get_associated_executor(*shared);
    connection->submit(std::move(req), [shared, home](GatewayAnswer answer) {
      asio::post(home, [shared, answer = std::move(answer)]() mutable { (*shared)(std::move(answer)); });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(GatewayAnswer)>(
      initiation, asio::use_awaitable, std::move(request));
}

GatewayAnswer gateway_call_blocking(const asio::any_io_executor& executor, GatewayRequest request) {
  auto connection = connection_for(executor, request.port);
  auto promise = std::make_shared<std::promise<GatewayAnswer>>();
  auto answer = promise->get_future();
  auto progress = std::make_shared<std::atomic<Progress>>(Progress::queued);
  const auto limit = request.timeout + k_open_limit + 2s;
  connection->submit(
      std::move(request), [promise](GatewayAnswer a) { promise->set_value(std::move(a)); }, progress);
  if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
  Progress expected = Progress::queued;
  if (progress->compare_exchange_strong(expected, Progress::abandoned)) {
    return std::unexpected(failure(GatewayFailure::Kind::unreachable, "the gateway connection did not open in time"));
  }
  return std::unexpected(failure(GatewayFailure::Kind::timeout, "the gateway did not answer in time"));
}

void close_gateway_connection(std::uint16_t port) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(g_mutex);
    connection = g_connections[port].lock();
  }
  if (connection) connection->close();
}

}  // namespace tarnwick::protocol
