#include "support/model_server.h"

// GCC 12 mistakes the allocation of Asio's coroutine frames for a mismatched
// new and delete pair (a false positive of -Wmismatched-new-delete).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <utility>  // Asio 1.74's awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace tarnwick::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    default: return "Error";
  }
}

std::string response(int status, const std::string& content_type, const std::string& body) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: keep-alive\r\n\r\n{}",
                     status, reason(status), content_type, body.size(), body);
}

bool ends_with(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

}  // namespace

struct ModelServer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<Request> requests;
  std::vector<std::string> pieces{"OK"};
  int fail_status = 0;
  std::string fail_message;

  std::string answer(const Request& req) {
    std::vector<std::string> answer_pieces;
    int status = 0;
    std::string message;
    {
      std::lock_guard lock(mutex);
      requests.push_back(req);
      answer_pieces = pieces;
      status = fail_status;
      message = fail_message;
    }
    const std::string path = req.path.substr(0, req.path.find('?'));
    if (req.method == "GET" && ends_with(path, "/models")) {
      const Json list = {{"object", "list"},
                         {"data", Json::array({{{"id", k_model}, {"object", "model"}, {"owned_by", "tarnwick"}}})}};
      return response(200, "application/json", list.dump());
    }
    if (req.method != "POST" || !ends_with(path, "/chat/completions")) {
      return response(404, "application/json", Json{{"error", {{"message", "no such route: " + path}}}}.dump());
    }
    if (status != 0) {
      const Json error = {{"error",
                           {{"message", message},
                            {"type", "invalid_request_error"},
                            {"param", nullptr},
                            {"code", status == 401 ? Json("invalid_api_key") : Json(nullptr)}}}};
      return response(status, "application/json", error.dump());
    }
    const Json body = req.json();
    const std::string model = body.is_object() && body.contains("model") ? body["model"].get<std::string>() : k_model;
    const Json usage = {{"prompt_tokens", 12}, {"completion_tokens", 2}, {"total_tokens", 14}};
    if (body.is_object() && body.value("stream", false)) {
      std::string events;
      auto chunk = [&](const Json& delta, const Json& finish, bool with_usage) {
        Json c = {{"id", "chatcmpl-tarnwick"}, {"object", "chat.completion.chunk"}, {"created", 1700000000},
                  {"model", model},
                  {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
        if (with_usage) c["usage"] = usage;
        events += "data: " + c.dump() + "\n\n";
      };
      for (std::size_t i = 0; i < answer_pieces.size(); ++i) {
        Json delta = {{"content", answer_pieces[i]}};
        if (i == 0) delta["role"] = "assistant";
        chunk(delta, nullptr, false);
      }
      chunk(Json::object(), "stop", true);
      events += "data: [DONE]\n\n";
      return response(200, "text/event-stream", events);
    }
    std::string text;
    for (const auto& p : answer_pieces) text += p;
    const Json completion = {
        {"id", "chatcmpl-tarnwick"}, {"object", "chat.completion"}, {"created", 1700000000}, {"model", model},
        {"choices", Json::array({{{"index", 0},
                                  {"message", {{"role", "assistant"}, {"content", text}}},
                                  {"finish_reason", "stop"}}})},
        {"usage", usage}};
    return response(200, "application/json", completion.dump());
  }

  asio::awaitable<void> session(tcp::socket socket) {
    try {
      asio::streambuf buf;
      for (;;) {
        const std::size_t head_len = co_await asio::async_read_until(socket, buf, "\r\n\r\n", asio::use_awaitable);
        std::string head(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(head_len));
        buf.consume(head_len);
        Request req;
        std::istringstream lines(head);
        std::string line;
        std::getline(lines, line);
        std::istringstream first(line);
        first >> req.method >> req.path;
        while (std::getline(lines, line)) {
          const auto colon = line.find(':');
          if (colon == std::string::npos) continue;
          req.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        }
        std::size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
        if (buf.size() < length) {
          co_await asio::async_read(socket, buf, asio::transfer_exactly(length - buf.size()), asio::use_awaitable);
        }
        req.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(length));
        buf.consume(length);
        const std::string out = answer(req);
        co_await asio::async_write(socket, asio::buffer(out), asio::use_awaitable);
        if (lower(req.headers["connection"]) == "close") break;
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

Json ModelServer::Request::json() const { return Json::parse(body, nullptr, false); }

ModelServer::ModelServer() : m_state(std::make_shared<State>()) {
  auto& s = *m_state;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  asio::co_spawn(s.io, s.accept_loop(), [](std::exception_ptr) {});
  s.thread = std::thread([state = m_state] { state->io.run(); });
}

ModelServer::~ModelServer() {
  m_state->io.stop();
  if (m_state->thread.joinable()) m_state->thread.join();
}

int ModelServer::port() const { return m_state->acceptor.local_endpoint().port(); }

std::string ModelServer::base_url() const { return fmt::format("http://127.0.0.1:{}/v1", port()); }

void ModelServer::reply(std::string text) { reply_in_pieces({std::move(text)}); }

void ModelServer::reply_in_pieces(std::vector<std::string> pieces) {
  std::lock_guard lock(m_state->mutex);
  m_state->pieces = std::move(pieces);
  m_state->fail_status = 0;
}

void ModelServer::fail_with(int status, std::string message) {
  std::lock_guard lock(m_state->mutex);
  m_state->fail_status = status;
  m_state->fail_message = std::move(message);
}

std::vector<ModelServer::Request> ModelServer::requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->requests;
}

std::vector<ModelServer::Request> ModelServer::completions() const {
  std::vector<Request> out;
  for (auto& r : requests()) {
    if (r.method == "POST" && r.path.find("/chat/completions") != std::string::npos) out.push_back(std::move(r));
  }
  return out;
}

void write_model_config(const std::filesystem::path& agent_home, const ModelServer& server, const Json& extra) {
  Json doc = {
      {"models",
       {{"providers",
         {{ModelServer::k_provider,
           {{"baseUrl", server.base_url()},
            {"apiKey", ModelServer::k_api_key},
            {"api", "openai-completions"},
            {"models", Json::array({{{"id", ModelServer::k_model},
                                     {"name", "Stub model"},
                                     {"contextWindow", 128000},
                                     {"maxTokens", 4096}}})}}}}}}},
      {"agents", {{"defaults", {{"model", {{"primary", std::string(ModelServer::k_provider) + "/" + ModelServer::k_model}}}}}}},
      {"gateway", {{"mode", "local"}}}};
  doc.merge_patch(extra);
  std::filesystem::create_directories(agent_home);
  std::ofstream(agent_home / "openclaw.json", std::ios::trunc) << doc.dump(2) << "\n";
}

}  // namespace tarnwick::testing
