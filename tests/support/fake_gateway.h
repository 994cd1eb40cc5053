#pragma once
// A stand-in for a gateway that misbehaves, on 127.0.0.1: a small WebSocket
// server of ours (Boost.Beast) whose script decides what each connection
// gets. It answers a plain HTTP GET (the health probe on /healthz) with 200,
// hands each WebSocket upgrade to the script on a thread of its own, records
// every frame the client sent, and stops, with every open connection, when
// the object goes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::testing {

class FakePeer {
 public:
  struct Impl;
  explicit FakePeer(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

  // Completes the WebSocket upgrade; false when the client went away.
  bool accept();
  // A text frame as it stands (a text that is not JSON included).
  void send_text(std::string_view text);
  void send(const Json& frame) { send_text(frame.dump()); }
  // The client's next frame as JSON; nothing once it or the server closed.
  std::optional<Json> receive();
  // Waits until the server stops (a peer that never answers).
  void hold();

  // Our side of the handshake as the gateway does it: the challenge, then the
  // client's `connect` answered with `hello` (a welcome of protocol 3 when
  // null). The connect request, or nothing when the client went away.
  std::optional<Json> greet(const Json& hello = nullptr);
  // Answers each request until the client goes: `answer` gives the frames
  // to send for it (none: the request stays unanswered).
  void serve(const std::function<std::vector<Json>(const Json& request)>& answer);

 private:
  std::shared_ptr<Impl> m_impl;
};

// A response frame to `request`: ok with the payload.
Json ok_response(const Json& request, Json payload);
// The standard welcome, `hello-ok` of protocol 3.
Json hello_ok();

class FakeGateway {
 public:
  using Script = std::function<void(FakePeer&)>;
  // `port` 0 takes a free one.
  explicit FakeGateway(Script script, std::uint16_t port = 0);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  std::uint16_t port() const;
  // Every frame the clients sent, in order, as JSON (texts that were none as strings).
  std::vector<Json> received() const;
  // The methods of the requests received (connects included).
  std::vector<std::string> methods() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace tarnwick::testing
