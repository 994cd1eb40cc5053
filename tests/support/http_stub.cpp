/*
 * Serves HTTP/1.1 on a free loopback port with Asio coroutines on one io_context, run by a single
 * thread. accept_loop spawns one session per connection. A session parses each request's head and
 * body into a StubRequest, records it under the mutex, calls the handler, and writes its answer,
 * then any chunks paced by a timer. A session keeps the connection for further requests until the
 * answer or the request asks it to close. The handler runs on the io thread, so a slow handler
 * delays every connection, and the destructor ends all sessions by stopping the io_context.
 */
#include "support/http_stub.h"

#include "util/awaitable.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <mutex>
#include <sstream>
#include <thread>

#include "util/text.h"

namespace tarnwick::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Turns a '%' and two hex digits into one byte and '+' into a space, so "a%2Fb+c" becomes "a/b c";
// a '%' not followed by two hex digits is copied as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex(s.substr(i + 1, 2));
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // strtol must consume both characters, so "%4g" is not decoded.
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

// Status codes without an entry get "Stub" below 400 and "Error" from 400 up, so 500 gets "Error".
const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    default:
      return status < 400 ? "Stub" : "Error";
  }
}

}  // namespace

// "/a?b=1" gives "/a"; with no '?', find returns npos and the whole target is kept.
std::string StubRequest::path() const { return target.substr(0, target.find('?')); }

// Both key and value are decoded, the first matching key wins, and a key without '=' gives an
// empty string, so "?x&y=2" answers "" for x.
std::optional<std::string> StubRequest::query(const std::string& name) const {
  const auto q = target.find('?');
  if (q == std::string::npos) return std::nullopt;
  for (const auto pair : split(std::string_view(target).substr(q + 1), '&')) {
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    if (percent_decode(key) == name)
      return percent_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
  }
  return std::nullopt;
}

struct HttpStub::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<StubRequest> requests;
  Handler handler;

  asio::awaitable<void> session(tcp::socket socket) {
    try {
      asio::streambuf buf;
      for (;;) {
        // The read may take bytes past the blank line; they stay in buf and become the start of
        // the body or of the next request.
        const std::size_t head_len = co_await asio::async_read_until(socket, buf, "\r\n\r\n", asio::use_awaitable);
        std::string head(asio::buffers_begin(buf.data()),
                         asio::buffers_begin(buf.data()) + static_cast<long>(head_len));
        buf.consume(head_len);
        StubRequest req;
        std::istringstream lines(head);
        std::string line;
        std::getline(lines, line);
        std::istringstream first(line);
        // Takes the method and target from the request line; the HTTP version is ignored.
        first >> req.method >> req.target;
        while (std::getline(lines, line)) {
          const auto colon = line.find(':');
          // Lines without a colon, such as the blank last line, are skipped; a repeated header
          // keeps its last value.
          if (colon == std::string::npos) continue;
          req.headers[lower_ascii(trim_ascii(line.substr(0, colon)))] = std::string(trim_ascii(line.substr(colon + 1)));
        }
        std::size_t length = 0;
        // A non-numeric length makes stoul throw, which ends the session through the catch below.
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
        // Reads only the part of the body that is not already buffered.
        if (buf.size() < length) {
          co_await asio::async_read(socket, buf, asio::transfer_exactly(length - buf.size()), asio::use_awaitable);
        }
        req.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(length));
        buf.consume(length);
        {
          std::lock_guard lock(mutex);
          // Recorded before the handler runs, so requests() lists held requests too.
          requests.push_back(req);
        }
        const auto answer = handler(req);
        if (!answer) {
          // Held: wait until the server stops.
          asio::steady_timer forever(socket.get_executor(), asio::steady_timer::time_point::max());
          co_await forever.async_wait(asio::use_awaitable);
          co_return;
        }
        // Chunks are not framed by any length, so the connection must close for the client to see
        // the end.
        const bool close = answer->close || !answer->chunks.empty();
        std::string out = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\n", answer->status, reason(answer->status),
                                      answer->content_type);
        // With body "abc" and no chunks the head says 3; with length 10 it says 10 but only 3
        // bytes follow.
        if (answer->length || answer->chunks.empty()) {
          out += fmt::format("Content-Length: {}\r\n", answer->length.value_or(answer->body.size()));
        }
        for (const auto& [name, value] : answer->headers) out += name + ": " + value + "\r\n";
        out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        out += answer->body;
        co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
        asio::steady_timer pause(socket.get_executor());
        for (std::size_t i = 0; i < answer->chunks.size(); ++i) {
          // Every chunk waits one gap before it is written, the first included.
          pause.expires_after(answer->gap);
          co_await pause.async_wait(asio::use_awaitable);
          co_await asio::async_write(socket, asio::buffer(answer->chunks[i]), asio::use_awaitable);
          // Called on the io thread, after the write has completed.
          if (answer->on_chunk) answer->on_chunk(i);
        }
        // The client's Connection: close is compared in lower case, so "Close" also ends the
        // session.
        if (close || lower_ascii(req.headers["connection"]) == "close") break;
      }
    } catch (const std::exception&) {
      // The client went away, or the server is stopping.
    }
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

HttpStub::HttpStub(Handler handler) : m_state(std::make_shared<State>()) {
  auto& s = *m_state;
  s.handler = std::move(handler);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  // Errors from the accept loop are dropped, and after one no further connections are accepted.
  asio::co_spawn(s.io, s.accept_loop(), [](std::exception_ptr) {});
  // The thread holds its own shared_ptr to State.
  s.thread = std::thread([state = m_state] { state->io.run(); });
}

HttpStub::~HttpStub() {
  // Stops the loop, held sessions included, before the thread is joined.
  m_state->io.stop();
  if (m_state->thread.joinable()) m_state->thread.join();
}

int HttpStub::port() const { return m_state->acceptor.local_endpoint().port(); }

std::string HttpStub::base_url() const { return fmt::format("http://127.0.0.1:{}", port()); }

std::vector<StubRequest> HttpStub::requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

}  // namespace tarnwick::testing
