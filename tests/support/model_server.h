#pragma once
// A stand-in model provider for tests: a small OpenAI-compatible HTTP server
// on 127.0.0.1 (a free port), serving POST .../chat/completions (streamed as
// server-sent events when the request asks for it, as OpenClaw's agent does)
// and GET .../models. It answers with a configurable text, or fails every
// completion with a configurable status (401 by default) in OpenAI's error
// shape, and records every request it receives.
//
//   ModelServer server;                       // listening once constructed
//   server.reply("OK");                       // or reply_in_pieces({"O", "K"})
//   write_model_config(home.agent_home(), server);   // points OpenClaw at it
//   ... run `openclaw agent --local ...` ...
//   EXPECT_EQ(server.requests().at(0).json()["model"], ModelServer::k_model);
//   server.fail_with(401, "Incorrect API key provided");
//
// Replies may also be chosen by the last user message (`reply_when`,
// `fail_when`), and a streamed reply may be paced (`pace_stream`): each chunk is
// then written on its own, with the time it left recorded (`sent_chunks`).
//
// The server (an HttpStub) runs on a thread of its own and is stopped, with
// every open connection, when the object goes.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/http_stub.h"
#include "util/json.h"

namespace tarnwick::testing {

class ModelServer {
 public:
  static constexpr const char* k_provider = "teststub";
  static constexpr const char* k_model = "stub-model";
  static constexpr const char* k_api_key = "sk-tarnwick-test";

  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    Json json() const;  // the body as JSON (discarded when it is none)
  };

  ModelServer();
  ~ModelServer();
  ModelServer(const ModelServer&) = delete;
  ModelServer& operator=(const ModelServer&) = delete;

  int port() const;
  // The address clients are configured with: "http://127.0.0.1:PORT/v1".
  std::string base_url() const;

  // The assistant's answer, sent as one piece (or one chunk when streamed).
  void reply(std::string text);
  // The answer as these stream chunks (joined for a request that does not stream).
  void reply_in_pieces(std::vector<std::string> pieces);
  // Every completion fails with this HTTP status and error message.
  void fail_with(int status = 401, std::string message = "Incorrect API key provided");

  // When the last user message of a completion contains `trigger`, this
  // answer (or this failure) instead of the default; the first rule that
  // matches wins.
  void reply_when(std::string trigger, std::vector<std::string> pieces);
  void fail_when(std::string trigger, int status, std::string message);
  // Streamed answers: one chunk at a time, `gap` apart (the connection closes
  // after [DONE]). Zero sends the whole stream at once.
  void pace_stream(std::chrono::milliseconds gap);

  struct SentChunk {
    std::string content;
    std::chrono::steady_clock::time_point sent;
  };
  // The content chunks of paced streams, as they were written.
  std::vector<SentChunk> sent_chunks() const;

  // Scripted answers: over 5 KB of lines in English and Chinese; paragraphs, a
  // list and a fenced code block.
  static std::vector<std::string> long_reply();
  static std::vector<std::string> markdown_reply();

  // The text of the last user message of a completion request.
  static std::string last_user_text(const Json& body);

  std::vector<Request> requests() const;
  // The completion requests alone.
  std::vector<Request> completions() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::unique_ptr<HttpStub> m_http;
};

// OpenClaw's configuration document with one provider, the server, whose model
// is the agent's primary model. `extra` is merged over it (for example a
// gateway token). Written as <agent home>/openclaw.json.
void write_model_config(const std::filesystem::path& agent_home, const ModelServer& server,
                        const Json& extra = Json::object());

}  // namespace tarnwick::testing
