/*
 * Runs a loopback WebSocket server whose behaviour on each connection is decided by a script. The
 * constructor's acceptor thread accepts each connection, lists its native handle in the shared
 * State and starts a thread running serve_connection. That thread reads the HTTP request, answers
 * a non-upgrade request with a fixed JSON 200, and hands an upgrade to the script through a
 * FakePeer. FakePeer reads and writes on that one connection, and receive appends each frame to
 * State::received under the mutex. The destructor sets stopping, shuts the listed sockets down,
 * wakes hold, unblocks accept with its own connection, and then joins every thread.
 */
#include "support/fake_gateway.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwick::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct FakeGateway::State {
  Script script;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptor_thread;
  mutable std::mutex mutex;
  std::condition_variable stopped_cv;
  // Read by the acceptor thread after each accept and by hold's wait, both under the mutex.
  bool stopping = false;
  std::vector<std::thread> threads;
  std::vector<int> sockets;  // native handles, shut down when the server stops
  // Frames from all connections, in the order their receive calls took the lock.
  std::vector<Json> received;
};

struct FakePeer::Impl {
  std::shared_ptr<FakeGateway::State> state;
  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  Impl(std::shared_ptr<FakeGateway::State> s, tcp::socket socket) : state(std::move(s)), ws(std::move(socket)) {}
};

// Completes the handshake with the request serve_connection already read, so the HTTP head is not
// read a second time.
bool FakePeer::accept() {
  boost::system::error_code ec;
  m_impl->ws.accept(m_impl->request, ec);
  return !ec;
}

void FakePeer::send_text(std::string_view text) {
  boost::system::error_code ec;
  m_impl->ws.text(true);
  // Write errors are dropped, so a send to a client that has gone does nothing.
  m_impl->ws.write(asio::buffer(text.data(), text.size()), ec);
}

std::optional<Json> FakePeer::receive() {
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  m_impl->ws.read(buffer, ec);
  if (ec) return std::nullopt;
  const std::string text = beast::buffers_to_string(buffer.data());
  // Parses without exceptions; text that is not JSON comes back discarded and is kept as a JSON
  // string instead, e.g. ping becomes "ping".
  Json frame = Json::parse(text, nullptr, false);
  if (frame.is_discarded()) frame = text;
  std::lock_guard lock(m_impl->state->mutex);
  m_impl->state->received.push_back(frame);
  return frame;
}

void FakePeer::hold() {
  std::unique_lock lock(m_impl->state->mutex);
  // The predicate also returns at once when the stop came before the wait began.
  m_impl->state->stopped_cv.wait(lock, [&] { return m_impl->state->stopping; });
}

Json hello_ok() { return {{"type", "hello-ok"}, {"protocol", 3}, {"server", {{"version", "fake"}, {"connId", "c1"}}}}; }

Json ok_response(const Json& request, Json payload) {
  // A request without an id gets a null id.
  return {{"type", "res"}, {"id", request.value("id", Json())}, {"ok", true}, {"payload", std::move(payload)}};
}

std::optional<Json> FakePeer::greet(const Json& hello) {
  if (!accept()) return std::nullopt;
  // The challenge goes out before any client frame is read.
  send(Json{{"type", "event"}, {"event", "connect.challenge"}, {"payload", {{"nonce", "n-1"}, {"ts", 1}}}});
  for (;;) {
    auto frame = receive();
    if (!frame) return std::nullopt;
    // Frames that are not a connect request are still recorded by receive, and then skipped.
    if (!frame->is_object() || frame->value("method", Json()) != "connect") continue;
    send(ok_response(*frame, hello.is_null() ? hello_ok() : hello));
    return frame;
  }
}

void FakePeer::serve(const std::function<std::vector<Json>(const Json& request)>& answer) {
  // Ends when receive gives nothing, which happens on a client close or on server shutdown.
  while (auto frame = receive()) {
    for (const auto& out : answer(*frame)) send(out);
  }
}

namespace {

// Reads the client's HTTP request: a WebSocket upgrade goes to the script, a
// plain GET is answered 200.
void serve_connection(std::shared_ptr<FakeGateway::State> state, tcp::socket socket) {
  // Taken before the socket is moved into Impl.
  const int fd = socket.native_handle();
  auto impl = std::make_shared<FakePeer::Impl>(state, std::move(socket));
  // Off the list before the socket closes, so that the number is never shut
  // down once it names another file.
  struct Unlist {
    FakeGateway::State& state;
    int fd;
    // Runs before impl is destroyed, because locals are destroyed in reverse order and unlist is
    // declared after impl.
    ~Unlist() {
      std::lock_guard lock(state.mutex);
      std::erase(state.sockets, fd);
    }
  } unlist{*state, fd};
  boost::system::error_code ec;
  http::read(impl->ws.next_layer(), impl->buffer, impl->request, ec);
  // A failed read, for example one woken by shutdown, ends the connection without an answer.
  if (ec) return;
  if (!websocket::is_upgrade(impl->request)) {
    http::response<http::string_body> res{http::status::ok, impl->request.version()};
    res.set(http::field::content_type, "application/json");
    res.body() = R"({"ok":true,"status":"live"})";
    res.prepare_payload();
    res.keep_alive(false);
    http::write(impl->ws.next_layer(), res, ec);
    return;
  }
  FakePeer peer(impl);
  // The script runs on this connection's thread and holds the connection until it returns.
  state->script(peer);
}

}  // namespace

// Port 0 lets the system pick a port, and port() reads it back from the acceptor.
FakeGateway::FakeGateway(Script script, std::uint16_t port) : m_state(std::make_shared<State>()) {
  auto& s = *m_state;
  s.script = std::move(script);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  s.acceptor_thread = std::thread([state = m_state] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket socket(state->io);
      state->acceptor.accept(socket, ec);
      // The stopping check and the registration share one lock, so the destructor's shutdown loop
      // either sees this handle or this thread sees stopping.
      std::lock_guard lock(state->mutex);
      // The destructor's wake-up connection ends the loop here and is never served.
      if (state->stopping) return;
      if (ec) continue;
      state->sockets.push_back(socket.native_handle());
      state->threads.emplace_back(serve_connection, state, std::move(socket));
    }
  });
}

FakeGateway::~FakeGateway() {
  auto& s = *m_state;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    // Wakes every blocked read and write of the connections.
    for (const int fd : s.sockets) ::shutdown(fd, SHUT_RDWR);
  }
  s.stopped_cv.notify_all();
  // Wakes the blocked accept with a connection of our own.
  {
    boost::system::error_code ec;
    tcp::socket wake(s.io);
    // The connect result is ignored; it only needs to complete the blocked accept.
    wake.connect(s.acceptor.local_endpoint(), ec);
  }
  // Joined first so that no thread is added after the list is taken.
  if (s.acceptor_thread.joinable()) s.acceptor_thread.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(s.mutex);
    // Taken out under the lock and joined outside it, because each connection's Unlist needs the
    // mutex before its thread can end.
    threads = std::move(s.threads);
  }
  for (auto& t : threads) t.join();
}

std::uint16_t FakeGateway::port() const { return m_state->acceptor.local_endpoint().port(); }

std::vector<Json> FakeGateway::received() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->received;
}

std::vector<std::string> FakeGateway::methods() const {
  std::vector<std::string> out;
  for (const auto& frame : received()) {
    if (frame.is_object() && frame.contains("method") && frame["method"].is_string()) out.push_back(frame["method"]);
  }
  return out;
}

}  // namespace tarnwick::testing
