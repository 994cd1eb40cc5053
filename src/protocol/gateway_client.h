#pragma once
// The gateway's own WebSocket protocol, spoken to the gateway on 127.0.0.1.
//
// One connection per port, opened on the first request and kept open; after
// the gateway closes it (a restart), the next request opens a new one. The
// connection lives on a strand of the caller's executor (the worker pool), so
// it holds no thread of its own, and a command awaits its answer
// (`gateway_call`) without holding a worker either. Opening follows the gateway's handshake: its
// `connect.challenge` event, our `connect` request as an operator with the
// gateway token and our device identity signing the challenge's nonce, its
// `hello-ok` answer. Requests carry ids and are answered by id; events that
// arrive while a request waits are handed to that request's listener. Every
// frame is read with its members' types checked: a malformed frame closes the
// connection, and every request on it fails with the reason.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "dispatch/awaited.h"
#include "protocol/gateway_port.h"
#include "util/json.h"

namespace tarnwick::protocol {

struct GatewayFailure {
  enum class Kind {
    unreachable,  // no connection: nothing listens, the handshake failed or was refused
    lost,         // the connection closed after the request was sent: its outcome is unknown
    timeout,      // no answer in time (the request may still take effect)
    answered,     // the gateway answered with an error
    stopped,      // the request's listener ended the wait (the request may still take effect)
  };
  Kind kind = Kind::unreachable;
  std::string text;
  std::string code;  // the gateway's error code, or its detail code for a refused connect
  // Whether the per-call fallback (the OpenClaw command line) may do the same
  // work instead: nothing was sent, or the gateway does not know the method.
  // Not when something on the port failed our handshake: the command line
  // speaks the same protocol to the same listener and would only wait longer.
  bool use_fallback() const;
};
using GatewayAnswer = std::expected<Json, GatewayFailure>;

// The code of a failure to connect because nothing listens on the port.
inline constexpr const char* k_no_listener = "NO_LISTENER";
// The code of a failure to connect because what listens did not complete our handshake.
inline constexpr const char* k_handshake_incomplete = "HANDSHAKE_INCOMPLETE";
// The codes of the time-outs of a request that answers twice: no acceptance in
// time, or no event of its own for too long after it.
inline constexpr const char* k_accept_timeout = "ACCEPT_TIMEOUT";
inline constexpr const char* k_idle_timeout = "IDLE_TIMEOUT";

// What a listener makes of an event: not the request's, a sign of its
// progress (which restarts its inactivity limit), or the end of the wait
// (the request fails with `stopped` and the text).
struct ListenVerdict {
  enum class Kind { other, progress, stop };
  Kind kind = Kind::other;
  std::string why;
};

// An event while a request waits: its name and payload (on the connection's strand).
using GatewayListener = std::function<ListenVerdict(const std::string& event, const Json& payload)>;

struct GatewayRequest {
  std::string method;
  Json params = Json::object();
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // Methods that answer twice (`agent`): an "accepted" answer first, the result later.
  bool expect_final = false;
  // For those: the limit to the acceptance, and the longest quiet time after
  // it between events the listener counts as progress (zero: none but `timeout`).
  std::chrono::milliseconds accept_timeout{0};
  std::chrono::milliseconds idle_timeout{0};
  GatewayListener listener;
  // Called once, on the connection's strand, when such a request is accepted.
  std::function<void()> on_accepted;
  std::uint16_t port = home::k_gateway_port;
};

// The scopes Tarnwick asks for: reading, writing and the admin methods (cron.*).
const std::vector<std::string>& operator_scopes();

// What the handshake sends, before signing; also the test's view of it.
Json connect_params(const std::string& token, const std::string& nonce, std::int64_t now_ms,
                    const std::string& device_id, const std::string& public_key_b64, const std::string& signature_b64);

// A fresh random key for a side effect (UUID form).
std::string new_idempotency_key();

// Sends the request and waits for its answer without holding a worker. The
// connection answers every request: with the gateway's answer, or a failure
// when it cannot be sent, is lost, or the request's time-out passes.
boost::asio::awaitable<GatewayAnswer> gateway_call(GatewayRequest request);
// The same for a thread that is not one of `executor`'s (tests, tools): blocks
// the calling thread until the answer. Never from a command body: it would
// hold a worker that the connection may need. A request still queued when the
// caller gives up is never sent.
GatewayAnswer gateway_call_blocking(const boost::asio::any_io_executor& executor, GatewayRequest request);

// Closes the connection to `port`, when one is open (tests and the gateway's stop).
void close_gateway_connection(std::uint16_t port = home::k_gateway_port);

}  // namespace tarnwick::protocol
