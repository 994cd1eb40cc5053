// A chat turn through a gateway that misbehaves (a fake of ours on a free
// port): every way the turn can go wrong ends it with a text the user reads,
// and what reaches the page is cleaned as on the command line's route.
#include "chat/chat_gateway.h"

#include "chat/clean_text.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <mutex>

#include "support/fake_gateway.h"
#include "support/scratch.h"

namespace tarnwick::chat {
namespace {

using namespace std::chrono_literals;
using testing::FakeGateway;
using testing::FakePeer;
using testing::ok_response;

// Gathers the content of every "chat-token" event so a test can compare what reached the page with
// the turn's reply.
class Pieces : public dispatch::EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    // `emit` runs on the pool's threads while `text()` is read from the test thread or the
    // acceptance callback, so both take the lock.
    std::lock_guard lock(m_mutex);
    if (name == "chat-token") m_text += payload.value("content", "");
  }
  std::string text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

// Builds a gateway "agent" event for the request's run, using the request's idempotency key as the
// run id that the listener matches against.
Json agent_event(const Json& request, Json data, const char* stream = "assistant") {
  return {{"type", "event"},
          {"event", "agent"},
          {"payload", {{"runId", request["params"]["idempotencyKey"]}, {"stream", stream}, {"data", std::move(data)}}}};
}
// The gateway's first answer, which marks the turn as accepted before the final one.
Json accepted(const Json& request) {
  return ok_response(request, {{"runId", request["params"]["idempotencyKey"]}, {"status", "accepted"}});
}
// The final answer for our run with status "ok"; by default it has no payloads, so a turn with no
// streamed pieces ends with no reply.
Json finished(const Json& request, Json result = {{"payloads", Json::array()}}) {
  return ok_response(request,
                     {{"runId", request["params"]["idempotencyKey"]}, {"status", "ok"}, {"result", std::move(result)}});
}

// Serves every `agent` request with what `turn` gives for it.
FakeGateway::Script agent_turn(std::function<std::vector<Json>(const Json& request)> turn) {
  return [turn = std::move(turn)](FakePeer& peer) {
    // A peer that fails the greeting gets no requests served.
    if (!peer.greet()) return;
    peer.serve([&](const Json& request) -> std::vector<Json> {
      // Requests other than `agent` get no answer at all.
      if (request.value("method", "") != "agent") return {};
      return turn(request);
    });
  };
}

class ChatThroughGateway : public ::testing::Test {
 protected:
  // Also called by hand between turns within one test, so it must leave the fixture ready for
  // another `turn`.
  void TearDown() override {
    // Closes the client's connection to this port before the fake goes away, so each turn in a
    // test meets its own fake gateway.
    if (m_gateway) protocol::close_gateway_connection(m_gateway->port());
    m_gateway.reset();
  }
  TurnResult turn(FakeGateway::Script script, GatewayLimits limits = {}, std::function<void()> on_accepted = {}) {
    m_gateway = std::make_unique<FakeGateway>(std::move(script));
    // Points the turn at the fake's free port instead of the gateway's own.
    limits.port = m_gateway->port();
    ChatRequest req;
    req.message = "hello";
    auto done = boost::asio::co_spawn(m_pool, chat_through_gateway(req, m_pieces, limits, std::move(on_accepted)),
                                      boost::asio::use_future);
    // Blocks the test thread while the coroutine runs on the two-thread pool.
    auto answer = done.get();
    // A `GatewayFailure` means the gateway could not take the turn at all, which none of these
    // tests expect.
    EXPECT_TRUE(answer.has_value()) << (answer ? "" : answer.error().text);
    // Such a failure still yields a result whose failure is "no turn", so the checks that follow
    // fail visibly instead of crashing.
    return answer.value_or(TurnResult{"", "no turn"});
  }

  // Gives the turn a scratch home for any files it touches.
  testing::ScratchHome m_home;
  boost::asio::thread_pool m_pool{2};
  Pieces m_pieces;
  std::unique_ptr<FakeGateway> m_gateway;
};

TEST_F(ChatThroughGateway, ATurnThatIsNeverAcceptedOrGoesQuietEndsWithItsReason) {
  // With these limits the failure texts show 200 ms as "0.2" and 300 ms as "0.3": `count() /
  // 1000.0` printed with `{:g}`.
  const GatewayLimits limits{200ms, 300ms, 0};
  // The fake never answers, so the acceptance wait runs out.
  const auto never_accepted = turn(agent_turn([](const Json&) { return std::vector<Json>{}; }), limits);
  EXPECT_EQ(never_accepted.failure, "网关在 0.2 秒内没有接受这次对话");
  TearDown();
  // Accepted, a piece, then nothing: ticks are not progress.
  const auto quiet = turn(agent_turn([](const Json& r) {
                            return std::vector<Json>{accepted(r),
                                                     agent_event(r, {{"delta", "Hi"}}),
                                                     {{"type", "event"}, {"event", "tick"}, {"payload", {{"ts", 1}}}}};
                          }),
                          limits);
  // The tick is not an event of our run, so it resets nothing, and after 300 ms the inactivity
  // wait ends the turn.
  EXPECT_EQ(quiet.failure, "网关已 0.3 秒没有发来这次对话的任何进展，已停止等待");
  // The piece streamed before the silence stays in the reply beside the failure.
  EXPECT_EQ(quiet.reply, "Hi");
}

// The session is registered once the gateway has taken the turn: told once, at
// the acceptance (before any piece), and never for a turn it did not take.
TEST_F(ChatThroughGateway, TheAcceptanceIsToldOnceBeforeThePieces) {
  // Each call of the acceptance callback records what the page had received at that moment.
  std::vector<std::string> seen;  // the pieces handed on by then, at each call
  std::mutex mutex;
  const auto record = [&] {
    std::lock_guard lock(mutex);
    seen.push_back(m_pieces.text());
  };
  const auto taken =
      turn(agent_turn([](const Json& r) {
             // The acceptance is sent twice, but the test expects exactly one call.
             return std::vector<Json>{accepted(r), accepted(r), agent_event(r, {{"delta", "Hi"}}), finished(r)};
           }),
           {}, record);
  EXPECT_EQ(taken.reply, "Hi");
  // A single entry, and it is empty: the callback ran once, before "Hi" was handed on.
  EXPECT_EQ(seen, std::vector<std::string>{""});
  TearDown();
  seen.clear();
  // A turn that is never accepted must never call the callback.
  turn(agent_turn([](const Json&) { return std::vector<Json>{}; }), {200ms, 300ms, 0}, record);
  EXPECT_TRUE(seen.empty());
}

TEST_F(ChatThroughGateway, AnAnswerThatIsNotOurRunsSuccessIsAFailure) {
  struct Case {
    const char* name;
    std::function<std::vector<Json>(const Json&)> turn;
    std::string failure;
  };
  const Case cases[] = {
      {"empty final",
       [](const Json& r) {
         // An empty final answer has no `runId` and no "ok" status, and no summary either, so the
         // failure ends with the text for no stated reason.
         return std::vector<Json>{accepted(r), ok_response(r, Json::object())};
       },
       "网关未能完成这次对话: 没有说明原因"},
      {"nothing produced",
       [](const Json& r) {
         // Accepted and finished with no pieces and empty payloads leaves the reply empty, so the
         // turn fails for giving no reply.
         return std::vector<Json>{accepted(r), finished(r)};
       },
       "网关结束了这次对话，但没有给出任何回复"},
      {"another run",
       [](const Json& r) {
         // A `runId` other than our idempotency key means the answer belongs to another turn.
         return std::vector<Json>{accepted(r), ok_response(r, {{"runId", "other"}, {"status", "ok"}})};
       },
       "网关的回答属于另一次对话"},
  };
  // Each case gets its own fake gateway; `TearDown` between cases closes the last one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(turn(agent_turn(c.turn)).failure, c.failure);
    TearDown();
  }
}

TEST_F(ChatThroughGateway, AReplyOverTheLimitEndsTheTurn) {
  const std::string mega(1024 * 1024, 'a');
  const auto flood = turn(agent_turn([&](const Json& r) {
    std::vector<Json> out{accepted(r)};
    // The loop runs for i = 0 to 8, so nine 1 MiB pieces are sent. The first eight reach exactly 8
    // MiB, which is not over the limit; the ninth would make 9 MiB, so the listener stops the
    // turn.
    for (std::size_t i = 0; i <= k_reply_limit / mega.size(); ++i) out.push_back(agent_event(r, {{"delta", mega}}));
    return out;
  }));
  // The "8" is `k_reply_limit / (1024 * 1024)`.
  EXPECT_EQ(flood.failure, "回复超过 8 MB 的上限，已结束本次对话");
  // The refused piece is never added, so the kept reply does not exceed the limit.
  EXPECT_LE(flood.reply.size(), k_reply_limit);
}

// Wrong-typed members of an event are not ours and wedge nothing; control and
// format characters leave the reply, also when a piece ends inside a sequence.
TEST_F(ChatThroughGateway, StrayEventsAreSkippedAndThePiecesAreCleaned) {
  const auto clean = turn(agent_turn([](const Json& r) {
    // A numeric run id is not a string, so the event is treated as belonging to another run.
    Json numeric_run = agent_event(r, {{"delta", "x"}});
    numeric_run["payload"]["runId"] = 5;
    Json numeric_stream = agent_event(r, {{"delta", "x"}});
    // A numeric stream is not "assistant": the event counts as progress but gives no text.
    numeric_stream["payload"]["stream"] = 1;
    // A numeric delta gives no piece, and data that is not an object is skipped as well. The
    // escape sequence split across two pieces must still be removed as a whole.
    return std::vector<Json>{accepted(r),
                             numeric_run,
                             numeric_stream,
                             agent_event(r, {{"delta", 7}}),
                             agent_event(r, "not an object"),
                             agent_event(r, {{"delta", "\x1b[31mred\x1b"}}),
                             agent_event(r, {{"delta", "[0m \xEF\xBB\xBFok\r\n"}}),
                             agent_event(r, {{"delta", std::string("a\0b\x07", 4) + "\xE2\x80\xAE" + "c\td"}}),
                             finished(r, {{"payloads", Json::array({{{"text", "whole"}}})}})};
  }));
  EXPECT_EQ(clean.failure, std::nullopt);
  // The final payload "whole" is not used, because the streamed reply is not empty. The expected
  // text also shows the line ending in the second piece coming out as "\n".
  EXPECT_EQ(clean.reply, "red ok\nabc\td");
  // What the page received matches the reply exactly, so nothing was emitted before being cleaned.
  EXPECT_EQ(m_pieces.text(), clean.reply);
}

// Nothing is streamed here, so the reply comes from the final answer's payloads.
TEST_F(ChatThroughGateway, AReplyThatWasNotStreamedIsCleanedWhole) {
  const auto whole = turn(agent_turn([](const Json& r) {
    return std::vector<Json>{
        accepted(r),
        finished(r, {{"payloads", Json::array({Json{{"text", "\xE2\x80\xAEone\r"}}, Json{{"text", 2}}})}})};
  }));
  EXPECT_EQ(whole.failure, std::nullopt);
  EXPECT_EQ(whole.reply, "one");
}

// The cleaner is stateful across pieces: a sequence cut at the end of one `feed` is completed or
// dropped by the next one, or by `finish`.
TEST(PieceCleaner, DropsControlAndFormatCharactersAcrossPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
  };
  const Case cases[] = {
      {{"plain text\n", "next"}, "plain text\nnext"},
      {{"\x1b[1;3", "1mbold\x1b[0m"}, "bold"},
      {{"a\x1b", "bc"}, "abc"},  // a lone ESC goes, the character after it stays
      {{std::string("n\0u\x7f", 4), "l\x08l"}, "null"},
      {{"\xE2\x80\xAA\xE2\x81\xA6x\xE2\x81\xA9\xEF\xBB\xBF"}, "x"},
      {{"é中\xF0\x9F\x98\x80"}, "é中\xF0\x9F\x98\x80"},
      {{"end\x1b["}, "end"},  // an unfinished sequence at the end gives nothing
  };
  for (const auto& c : cases) {
    // A fresh cleaner per case, so no partial sequence carries over between cases.
    PieceCleaner cleaner;
    std::string out;
    for (const auto& p : c.pieces) out += cleaner.feed(p);
    // `finish` flushes or drops whatever the last piece left pending; an unfinished escape gives
    // nothing.
    out += cleaner.finish();
    EXPECT_EQ(out, c.want) << ::testing::PrintToString(c.pieces);
  }
}

}  // namespace
}  // namespace tarnwick::chat
