// Our gateway client against a gateway that misbehaves: a fake of ours on a
// free port (tests/support/fake_gateway.h). Every malformed frame fails the
// calls on it with its reason and leaves the client able to connect again;
// a peer that fails our handshake is told apart from one that is down.
#include "protocol/gateway_client.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "protocol/gateway_frames.h"
#include "support/fake_gateway.h"
#include "support/scratch.h"

namespace tarnwick::protocol {
namespace {

using testing::FakeGateway;
using testing::FakePeer;
using testing::ok_response;

std::string describe(const GatewayAnswer& a) {
  return a ? a->dump().substr(0, 300) : "failure: " + a.error().text.substr(0, 300) + " [" + a.error().code + "]";
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A peer that takes the upgrade, sends `frame` and then nothing more.
FakeGateway::Script upgrade_and_send(std::string frame) {
  return [frame](FakePeer& peer) {
    if (peer.accept()) peer.send_text(frame);
    peer.hold();
  };
}

class GatewayPeer : public ::testing::Test {
 protected:
  void TearDown() override {
    if (m_gateway) close_gateway_connection(m_gateway->port());
    m_gateway.reset();
  }
  void start(FakeGateway::Script script) { m_gateway = std::make_unique<FakeGateway>(std::move(script)); }
  GatewayAnswer call(std::string method, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    GatewayRequest r;
    r.method = std::move(method);
    r.port = m_gateway->port();
    r.timeout = timeout;
    return gateway_call_blocking(m_pool.get_executor(), std::move(r));
  }

  testing::ScratchHome m_home;
  boost::asio::thread_pool m_pool{2};
  std::unique_ptr<FakeGateway> m_gateway;
};

// After the handshake, the first request of the first connection gets a
// malformed answer; every later one its right answer.
TEST_F(GatewayPeer, AMalformedFrameFailsTheCallWithItsReasonAndTheNextCallConnectsAgain) {
  struct Case {
    const char* name;
    std::string frame;  // {id} stands for the request's id
    std::string reason;
  };
  const Case cases[] = {
      {"numeric id", R"({"type":"res","id":1,"ok":true,"payload":{}})", "`id` is number"},
      {"ok as text", R"({"type":"res","id":"{id}","ok":"true","payload":{}})", "`ok` is string"},
      {"numeric message", R"({"type":"res","id":"{id}","ok":false,"error":{"message":5}})", "`message` is number"},
      {"numeric event", R"({"type":"event","event":7,"payload":{}})", "`event` is number"},
      {"numeric type", R"({"type":1,"event":"tick"})", "`type` is number"},
      {"not JSON", "{nope", "not JSON"},
      {"a list", "[1,2]", "array, not an object"},
      {"deep", nested(100000), "nesting deeper than 256"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> connections{0};
    start([&](FakePeer& peer) {
      const bool first = connections++ == 0;
      if (!peer.greet()) return;
      peer.serve([&](const Json& request) -> std::vector<Json> {
        if (!first) return {ok_response(request, {{"ok", true}})};
        std::string frame = c.frame;
        if (const auto at = frame.find("{id}"); at != std::string::npos) frame.replace(at, 4, request["id"]);
        peer.send_text(frame);
        return {};
      });
    });
    const auto broken = call("health");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().kind, GatewayFailure::Kind::lost) << describe(broken);
    EXPECT_NE(broken.error().text.find("malformed"), std::string::npos) << describe(broken);
    EXPECT_NE(broken.error().text.find(c.reason), std::string::npos) << describe(broken);
    EXPECT_FALSE(broken.error().use_fallback());
    const auto again = call("health");
    EXPECT_TRUE(again.has_value()) << describe(again);
    TearDown();
  }
}

// Something that takes the connection but does not complete our handshake is
// no gateway down (whose work the command line might do): it is named.
TEST_F(GatewayPeer, APeerThatFailsTheHandshakeIsToldApartFromNoGateway) {
  struct Case {
    const char* name;
    std::function<void(FakePeer&)> script;
    std::string reason;
  };
  const Case cases[] = {
      {"wrong-typed challenge", upgrade_and_send(R"({"type":1,"event":"connect.challenge"})"), "`type` is number"},
      {"numeric nonce", upgrade_and_send(R"({"type":"event","event":"connect.challenge","payload":{"nonce":5}})"),
       "`nonce` is number"},
      {"deep challenge", upgrade_and_send(nested(100000)), "nesting deeper"},
      {"silent",
       [](FakePeer& p) {
         p.accept();
         p.hold();
       },
       "未完成握手"},
      {"never upgraded", [](FakePeer& p) { p.hold(); }, "WebSocket handshake failed"},
      {"protocol 99",
       [](FakePeer& p) {
         p.greet({{"type", "hello-ok"}, {"protocol", 99}});
         p.hold();
       },
       "protocol 99"},
      {"another welcome",
       [](FakePeer& p) {
         p.greet({{"type", "hello-maybe"}, {"protocol", 3}});
         p.hold();
       },
       "not `hello-ok`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    const auto failed = call("health");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, GatewayFailure::Kind::unreachable) << describe(failed);
    EXPECT_EQ(failed.error().code, k_handshake_incomplete) << describe(failed);
    EXPECT_NE(failed.error().text.find(std::to_string(m_gateway->port()) + " 端口上的网关未完成握手"),
              std::string::npos)
        << describe(failed);
    EXPECT_NE(failed.error().text.find(c.reason), std::string::npos) << describe(failed);
    EXPECT_FALSE(failed.error().use_fallback());
    TearDown();
  }
  // Nothing at all on the port: the fallback may run.
  start([](FakePeer&) {});
  const std::uint16_t port = m_gateway->port();
  m_gateway.reset();
  GatewayRequest r;
  r.method = "health";
  r.port = port;
  const auto down = gateway_call_blocking(m_pool.get_executor(), std::move(r));
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error().code, k_no_listener) << describe(down);
  EXPECT_TRUE(down.error().use_fallback());
}

// A gateway busy starting up takes seconds to take a connection at all: it
// counts its own handshake limit from its challenge, so ours waits longer.
TEST_F(GatewayPeer, AGatewaySlowToGreetIsStillConnected) {
  start([](FakePeer& peer) {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    if (!peer.greet()) return;
    peer.serve([](const Json& request) -> std::vector<Json> { return {ok_response(request, {{"ok", true}})}; });
  });
  const auto answered = call("health");
  EXPECT_TRUE(answered.has_value()) << describe(answered);
}

TEST_F(GatewayPeer, AnErrorsTextIsCutToItsLimit) {
  const std::string huge(1024 * 1024, 'x');
  start([&](FakePeer& peer) {
    if (!peer.greet()) return;
    peer.serve([&](const Json& request) -> std::vector<Json> {
      if (request["method"] == "with.message") {
        return {{{"type", "res"}, {"id", request["id"]}, {"ok", false}, {"error", {{"message", huge}, {"code", "X"}}}}};
      }
      return {{{"type", "res"}, {"id", request["id"]}, {"ok", false}, {"error", {{"code", "X"}, {"junk", huge}}}}};
    });
  });
  for (const char* method : {"with.message", "without.message"}) {
    SCOPED_TRACE(method);
    const auto refused = call(method);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, GatewayFailure::Kind::answered);
    EXPECT_EQ(refused.error().code, "X");
    EXPECT_LE(refused.error().text.size(), k_error_text_limit + 3) << describe(refused);
  }
}

// A blocking caller that gives up while its request still waits for the
// connection (here: the pool's one worker is busy) leaves nothing to send.
TEST_F(GatewayPeer, ARequestGivenUpBeforeItWasSentIsNeverSent) {
  start([](FakePeer& peer) {
    if (!peer.greet()) return;
    peer.serve([](const Json& request) -> std::vector<Json> { return {ok_response(request, {{"ok", true}})}; });
  });
  boost::asio::thread_pool one{1};
  std::promise<void> release;
  auto released = release.get_future().share();
  boost::asio::post(one, [released] { released.wait(); });
  GatewayRequest r;
  r.method = "cron.update";
  r.port = m_gateway->port();
  r.timeout = std::chrono::milliseconds(100);
  const auto given_up = gateway_call_blocking(one.get_executor(), std::move(r));
  ASSERT_FALSE(given_up.has_value());
  EXPECT_TRUE(given_up.error().use_fallback()) << describe(given_up);  // nothing was sent
  release.set_value();
  // A later request on the same connection is sent and answered; the one
  // given up is not among what the gateway received.
  GatewayRequest later;
  later.method = "health";
  later.port = m_gateway->port();
  const auto answered = gateway_call_blocking(one.get_executor(), std::move(later));
  EXPECT_TRUE(answered.has_value()) << describe(answered);
  const auto methods = m_gateway->methods();
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "cron.update"), 0) << ::testing::PrintToString(methods);
  close_gateway_connection(m_gateway->port());
  one.join();
}

TEST(GatewayFrames, ReadsEachMemberOfItsTypeOnly) {
  const auto res = read_gateway_frame(
      R"({"type":"res","id":"3","ok":false,"error":{"message":"no","code":"C","details":{"code":"D"}}})");
  ASSERT_TRUE(res.has_value()) << res.error();
  EXPECT_EQ(res->id, "3");
  EXPECT_EQ(res->error_message, "no");
  EXPECT_EQ(res->error_code, "D");
  const auto event = read_gateway_frame(R"({"type":"event","event":"agent","payload":{"x":1},"seq":4})");
  ASSERT_TRUE(event.has_value()) << event.error();
  EXPECT_EQ(event->event, "agent");
  EXPECT_EQ(event->payload, Json({{"x", 1}}));
  EXPECT_EQ(read_gateway_frame(R"({"type":"hello"})")->type, Frame::Type::other);
  for (const char* bad : {R"({"type":"event","event":"a","seq":"1"})", R"({"type":"res","id":"1"})",
                          R"({"type":"res","id":"1","ok":true,"error":"x"})",
                          R"({"type":"res","id":"1","ok":false,"error":{"details":{"code":2}}})", R"({"id":"1"})"}) {
    EXPECT_FALSE(read_gateway_frame(bad).has_value()) << bad;
  }
  EXPECT_EQ(hello_fault(testing::hello_ok(), 3), std::nullopt);
  EXPECT_NE(hello_fault(Json{{"type", "hello-ok"}, {"protocol", "3"}}, 3), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::protocol
