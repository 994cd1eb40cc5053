/*
 * Answers OpenAI-style model requests on top of HttpStub. Setters called by the test change the
 * shared State under its mutex. Each request is converted to a Request and answered by
 * State::answer, which copies the settings, applies the first rule whose trigger occurs in the
 * last user message, and then builds a models list, a 404, an error body, an SSE stream or a
 * single completion. When a pace is set, the stream's events go out as stub chunks and each one is
 * logged with its send time in sent. write_model_config writes an openclaw.json whose provider
 * points at this server.
 */
#include "support/model_server.h"

#include <fmt/format.h>

#include <fstream>
#include <mutex>

#include "support/http_stub.h"

namespace tarnwick::testing {
namespace {

// Aggregate initialisation of the first three fields; the rest keep their defaults.
StubResponse response(int status, std::string content_type, std::string body) {
  return StubResponse{status, std::move(content_type), std::move(body)};
}

bool ends_with(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

}  // namespace

struct ModelServer::State {
  mutable std::mutex mutex;
  // Until a reply is set, the answer is the single piece "OK".
  std::vector<std::string> pieces{"OK"};
  // 0 answers normally; any other value makes chat requests fail with that status.
  int fail_status = 0;
  std::string fail_message;
  struct Rule {
    std::string trigger;
    std::vector<std::string> pieces;
    // A status of 0 makes the rule a reply, and any other value makes it a failure.
    int status = 0;
    std::string message;
  };
  std::vector<Rule> rules;
  std::chrono::milliseconds gap{0};
  // Filled only by paced streams.
  std::vector<SentChunk> sent;

  // The answer chosen for a request; a paced stream's events are its chunks.
  StubResponse answer(const std::shared_ptr<State>& self, const Request& req) {
    std::vector<std::string> answer_pieces;
    int status = 0;
    std::string message;
    std::chrono::milliseconds pace{0};
    {
      std::lock_guard lock(mutex);
      // Copies are taken under the lock, so a setter called during a response does not change that
      // response.
      answer_pieces = pieces;
      status = fail_status;
      message = fail_message;
      pace = gap;
      const Json body = req.json();
      // A rule's trigger is a substring of the last user text, and the first rule added wins,
      // replacing both the pieces and the failure. A rule with pieces therefore succeeds even
      // after fail_with, and an empty trigger matches every request.
      const std::string asked = body.is_object() ? last_user_text(body) : std::string();
      for (const auto& rule : rules) {
        if (asked.find(rule.trigger) == std::string::npos) continue;
        answer_pieces = rule.pieces;
        status = rule.status;
        message = rule.message;
        break;
      }
    }
    // Any query is dropped, and only the suffix is compared, so "/v1/models" and "/models" both
    // match.
    const std::string path = req.path.substr(0, req.path.find('?'));
    // The model list is answered even while a failure is set.
    if (req.method == "GET" && ends_with(path, "/models")) {
      const Json list = {{"object", "list"},
                         {"data", Json::array({{{"id", k_model}, {"object", "model"}, {"owned_by", "tarnwick"}}})}};
      return response(200, "application/json", list.dump());
    }
    if (req.method != "POST" || !ends_with(path, "/chat/completions")) {
      return response(404, "application/json", Json{{"error", {{"message", "no such route: " + path}}}}.dump());
    }
    // Only 401 gets the code "invalid_api_key"; other statuses get a null code.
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
    // Streams only when the body has "stream": true.
    if (body.is_object() && body.value("stream", false)) {
      std::vector<std::string> events;
      std::vector<std::string> contents;
      auto chunk = [&](const Json& delta, const Json& finish, bool with_usage) {
        Json c = {{"id", "chatcmpl-tarnwick"},
                  {"object", "chat.completion.chunk"},
                  {"created", 1700000000},
                  {"model", model},
                  {"choices", Json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}})}};
        if (with_usage) c["usage"] = usage;
        events.push_back("data: " + c.dump() + "\n\n");
        contents.push_back(delta.value("content", std::string()));
      };
      // Pieces {"a","b"} give four events: "a" with the role assistant, "b", an empty delta with
      // finish "stop" and usage, and [DONE].
      for (std::size_t i = 0; i < answer_pieces.size(); ++i) {
        Json delta = {{"content", answer_pieces[i]}};
        if (i == 0) delta["role"] = "assistant";
        chunk(delta, nullptr, false);
      }
      chunk(Json::object(), "stop", true);
      events.push_back("data: [DONE]\n\n");
      // The [DONE] event gets empty content, so contents stays index-aligned with events for
      // on_chunk.
      contents.emplace_back();
      if (pace.count() > 0) {
        // A paced stream ends with its connection.
        StubResponse paced = response(200, "text/event-stream", "");
        paced.headers["Cache-Control"] = "no-cache";
        paced.chunks = std::move(events);
        paced.gap = pace;
        // Holds State through self, so a chunk can still be logged while the stream is in
        // progress.
        paced.on_chunk = [self, contents = std::move(contents)](std::size_t i) {
          std::lock_guard lock(self->mutex);
          self->sent.push_back({contents[i], std::chrono::steady_clock::now()});
        };
        return paced;
      }
      // Without a pace the whole stream goes in one body with a Content-Length.
      std::string all;
      for (const auto& e : events) all += e;
      return response(200, "text/event-stream", all);
    }
    std::string text;
    // A non-streamed reply joins all the pieces into one message.
    for (const auto& p : answer_pieces) text += p;
    const Json completion = {
        {"id", "chatcmpl-tarnwick"},
        {"object", "chat.completion"},
        {"created", 1700000000},
        {"model", model},
        {"choices",
         Json::array(
             {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}})},
        {"usage", usage}};
    return response(200, "application/json", completion.dump());
  }
};

namespace {

// path is the full target, query included; answer strips the query itself.
ModelServer::Request model_request(const StubRequest& r) { return {r.method, r.target, r.headers, r.body}; }

}  // namespace

// Invalid JSON yields a discarded value, which is not an object, so the body checks above treat it
// as empty.
Json ModelServer::Request::json() const { return Json::parse(body, nullptr, false); }

ModelServer::ModelServer()
    : m_state(std::make_shared<State>()),
      m_http(std::make_unique<HttpStub>([state = m_state](const StubRequest& r) -> std::optional<StubResponse> {
        // answer always gives a response, so this server never holds a request.
        return state->answer(state, model_request(r));
      })) {}

ModelServer::~ModelServer() = default;

int ModelServer::port() const { return m_http->port(); }

std::string ModelServer::base_url() const { return fmt::format("http://127.0.0.1:{}/v1", port()); }

void ModelServer::reply(std::string text) { reply_in_pieces({std::move(text)}); }

// Clears the global failure but keeps the rules.
void ModelServer::reply_in_pieces(std::vector<std::string> pieces) {
  std::lock_guard lock(m_state->mutex);
  m_state->pieces = std::move(pieces);
  m_state->fail_status = 0;
}

// The failure stays until reply or reply_in_pieces clears it.
void ModelServer::fail_with(int status, std::string message) {
  std::lock_guard lock(m_state->mutex);
  m_state->fail_status = status;
  m_state->fail_message = std::move(message);
}

// Rules are only added; an earlier rule with an overlapping trigger takes precedence.
void ModelServer::reply_when(std::string trigger, std::vector<std::string> pieces) {
  std::lock_guard lock(m_state->mutex);
  m_state->rules.push_back({std::move(trigger), std::move(pieces), 0, {}});
}

void ModelServer::fail_when(std::string trigger, int status, std::string message) {
  std::lock_guard lock(m_state->mutex);
  m_state->rules.push_back({std::move(trigger), {}, status, std::move(message)});
}

// A gap of 0 sends each stream in one piece, and a larger gap paces it.
void ModelServer::pace_stream(std::chrono::milliseconds gap) {
  std::lock_guard lock(m_state->mutex);
  m_state->gap = gap;
}

std::vector<ModelServer::SentChunk> ModelServer::sent_chunks() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->sent;
}

// Gives 120 pieces, two for each of the numbers 1 to 60: a non-ASCII text, then an ASCII line
// ending in a newline.
std::vector<std::string> ModelServer::long_reply() {
  std::vector<std::string> pieces;
  for (int i = 1; i <= 60; ++i) {
    pieces.push_back(fmt::format("第 {} 行：长回复的一段文字，用来检查跨越读取边界的字符。", i));
    pieces.push_back(fmt::format(" Line {} of the long reply.\n", i));
  }
  return pieces;
}

// Paragraphs, list items and a fenced python block are split across ten pieces, with the fence
// spread over four of them.
std::vector<std::string> ModelServer::markdown_reply() {
  return {"Here is the plan.",
          "\n\nFirst paragraph ",
          "with two lines\nof text.\n\n",
          "- apples\n- pears\n",
          "- plums\n\n",
          "```python\n",
          "def greet(name):\n",
          "    return \"hi \" + name  # a comment\n",
          "```\n\n",
          "Done."};
}

// Only the last user message counts: a string content is returned as it is, and an array has its
// text parts joined. A last user message without text gives "" and does not fall back to earlier
// ones.
std::string ModelServer::last_user_text(const Json& body) {
  if (!body.contains("messages") || !body["messages"].is_array()) return {};
  for (auto it = body["messages"].rbegin(); it != body["messages"].rend(); ++it) {
    if (!it->is_object() || it->value("role", std::string()) != "user") continue;
    const Json& content = (*it)["content"];
    if (content.is_string()) return content.get<std::string>();
    std::string text;
    if (content.is_array()) {
      for (const auto& part : content) {
        if (part.is_object() && part.contains("text") && part["text"].is_string())
          text += part["text"].get<std::string>();
      }
    }
    return text;
  }
  return {};
}

std::vector<ModelServer::Request> ModelServer::requests() const {
  std::vector<Request> out;
  for (const auto& r : m_http->requests()) out.push_back(model_request(r));
  return out;
}

// Matches the path as a substring anywhere, where answer matches only a suffix.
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
      {"agents",
       {{"defaults", {{"model", {{"primary", std::string(ModelServer::k_provider) + "/" + ModelServer::k_model}}}}}}},
      {"gateway", {{"mode", "local"}}}};
  // A merge patch over the defaults, so a null in extra removes a key.
  doc.merge_patch(extra);
  std::filesystem::create_directories(agent_home);
  // Truncates, replacing any earlier openclaw.json in that home.
  std::ofstream(agent_home / "openclaw.json", std::ios::trunc) << doc.dump(2) << "\n";
}

}  // namespace tarnwick::testing
