#include "support/model_server.h"

#include <utility>  // Asio 1.74's awaitable uses std::exchange without including it

#include <boost/asio/awaitable.hpp>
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

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "util/text.h"

namespace tarnwick::testing {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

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
  struct Rule {
    std::string trigger;
    std::vector<std::string> pieces;
    int status = 0;
    std::string message;
  };
  std::vector<Rule> rules;
  std::chrono::milliseconds gap{0};
  std::vector<SentChunk> sent;

  // The answer chosen for a request, and whether its stream is paced.
  struct Plan {
    std::string whole;                  // written at once (may be empty)
    std::vector<std::string> chunks;    // paced stream events, after the head
    std::vector<std::string> contents;  // the content of each chunk
  };

  Plan answer(const Request& req) {
    std::vector<std::string> answer_pieces;
    int status = 0;
    std::string message;
    std::chrono::milliseconds pace{0};
    {
      std::lock_guard lock(mutex);
      requests.push_back(req);
      answer_pieces = pieces;
      status = fail_status;
      message = fail_message;
      pace = gap;
      const Json body = req.json();
      const std::string asked = body.is_object() ? last_user_text(body) : std::string();
      for (const auto& rule : rules) {
        if (asked.find(rule.trigger) == std::string::npos) continue;
        answer_pieces = rule.pieces;
        status = rule.status;
        message = rule.message;
        break;
      }
    }
    const std::string path = req.path.substr(0, req.path.find('?'));
    if (req.method == "GET" && ends_with(path, "/models")) {
      const Json list = {{"object", "list"},
                         {"data", Json::array({{{"id", k_model}, {"object", "model"}, {"owned_by", "tarnwick"}}})}};
      return Plan{response(200, "application/json", list.dump())};
    }
    if (req.method != "POST" || !ends_with(path, "/chat/completions")) {
      return Plan{response(404, "application/json", Json{{"error", {{"message", "no such route: " + path}}}}.dump())};
    }
    if (status != 0) {
      const Json error = {{"error",
                           {{"message", message},
                            {"type", "invalid_request_error"},
                            {"param", nullptr},
                            {"code", status == 401 ? Json("invalid_api_key") : Json(nullptr)}}}};
      return Plan{response(status, "application/json", error.dump())};
    }
    const Json body = req.json();
    const std::string model = body.is_object() && body.contains("model") ? body["model"].get<std::string>() : k_model;
    const Json usage = {{"prompt_tokens", 12}, {"completion_tokens", 2}, {"total_tokens", 14}};
    if (body.is_object() && body.value("stream", false)) {
      std::vector<std::string> events;
      std::vector<std::string> contents;
      auto chunk = [&](const Json& delta, const Json& finish, bool with_usage) {
        Json c = {{"id", "chatcmpl-tarnwick"}, {"object", "chat.completion.chunk"}, {"created", 1700000000},
                  {"model", model},
                  {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
        if (with_usage) c["usage"] = usage;
        events.push_back("data: " + c.dump() + "\n\n");
        contents.push_back(delta.value("content", std::string()));
      };
      for (std::size_t i = 0; i < answer_pieces.size(); ++i) {
        Json delta = {{"content", answer_pieces[i]}};
        if (i == 0) delta["role"] = "assistant";
        chunk(delta, nullptr, false);
      }
      chunk(Json::object(), "stop", true);
      events.push_back("data: [DONE]\n\n");
      contents.emplace_back();
      if (pace.count() > 0) {
        return Plan{"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                    "Connection: close\r\n\r\n",
                    std::move(events), std::move(contents)};
      }
      std::string all;
      for (const auto& e : events) all += e;
      return Plan{response(200, "text/event-stream", all)};
    }
    std::string text;
    for (const auto& p : answer_pieces) text += p;
    const Json completion = {
        {"id", "chatcmpl-tarnwick"}, {"object", "chat.completion"}, {"created", 1700000000}, {"model", model},
        {"choices", Json::array({{{"index", 0},
                                  {"message", {{"role", "assistant"}, {"content", text}}},
                                  {"finish_reason", "stop"}}})},
        {"usage", usage}};
    return Plan{response(200, "application/json", completion.dump())};
  }

  std::chrono::milliseconds gap_now() {
    std::lock_guard lock(mutex);
    return gap;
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
          req.headers[lower_ascii(trim_ascii(line.substr(0, colon)))] = std::string(trim_ascii(line.substr(colon + 1)));
        }
        std::size_t length = 0;
        if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
        if (buf.size() < length) {
          co_await asio::async_read(socket, buf, asio::transfer_exactly(length - buf.size()), asio::use_awaitable);
        }
        req.body.assign(asio::buffers_begin(buf.data()), asio::buffers_begin(buf.data()) + static_cast<long>(length));
        buf.consume(length);
        const Plan plan = answer(req);
        co_await asio::async_write(socket, asio::buffer(plan.whole), asio::use_awaitable);
        if (!plan.chunks.empty()) {
          asio::steady_timer timer(socket.get_executor());
          for (std::size_t i = 0; i < plan.chunks.size(); ++i) {
            timer.expires_after(gap_now());
            co_await timer.async_wait(asio::use_awaitable);
            co_await asio::async_write(socket, asio::buffer(plan.chunks[i]), asio::use_awaitable);
            std::lock_guard lock(mutex);
            sent.push_back({plan.contents[i], std::chrono::steady_clock::now()});
          }
          break;  // a paced stream ends with its connection
        }
        if (lower_ascii(req.headers["connection"]) == "close") break;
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

void ModelServer::reply_when(std::string trigger, std::vector<std::string> pieces) {
  std::lock_guard lock(m_state->mutex);
  m_state->rules.push_back({std::move(trigger), std::move(pieces), 0, {}});
}

void ModelServer::fail_when(std::string trigger, int status, std::string message) {
  std::lock_guard lock(m_state->mutex);
  m_state->rules.push_back({std::move(trigger), {}, status, std::move(message)});
}

void ModelServer::pace_stream(std::chrono::milliseconds gap) {
  std::lock_guard lock(m_state->mutex);
  m_state->gap = gap;
}

std::vector<ModelServer::SentChunk> ModelServer::sent_chunks() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->sent;
}

std::vector<std::string> ModelServer::long_reply() {
  std::vector<std::string> pieces;
  for (int i = 1; i <= 60; ++i) {
    pieces.push_back(fmt::format("第 {} 行：长回复的一段文字，用来检查跨越读取边界的字符。", i));
    pieces.push_back(fmt::format(" Line {} of the long reply.\n", i));
  }
  return pieces;
}

std::vector<std::string> ModelServer::markdown_reply() {
  return {"Here is the plan.", "\n\nFirst paragraph ", "with two lines\nof text.\n\n",
          "- apples\n- pears\n", "- plums\n\n", "```python\n", "def greet(name):\n",
          "    return \"hi \" + name  # a comment\n", "```\n\n", "Done."};
}

std::string ModelServer::last_user_text(const Json& body) {
  if (!body.contains("messages") || !body["messages"].is_array()) return {};
  for (auto it = body["messages"].rbegin(); it != body["messages"].rend(); ++it) {
    if (!it->is_object() || it->value("role", std::string()) != "user") continue;
    const Json& content = (*it)["content"];
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
      for (const auto& part : content) {
        if (part.is_object() && part.contains("text") && part["text"].is_string()) text += part["text"].get<std::string>();
      }
    }
    return text;
  }
  return {};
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
