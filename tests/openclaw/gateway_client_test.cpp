// Our gateway client against the real OpenClaw gateway, started on a port of
// its own (18900-18999) in a scratch home: the handshake with our device
// identity, a refused token, and a gateway that restarts under the client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/asio/thread_pool.hpp>

#include "protocol/device_identity.h"
#include "protocol/gateway_client.h"
#include "support/gateway_process.h"
#include "support/scratch.h"

namespace tarnwick {
namespace {

using protocol::GatewayFailure;
using protocol::GatewayRequest;

constexpr const char* k_token = "5f1d2c3b4a5968778695a4b3c2d1e0f00112233445566778";

std::string describe(const protocol::GatewayAnswer& a) {
  return a ? a->dump().substr(0, 300) : "failure: " + a.error().text + " [" + a.error().code + "]";
}

class GatewayClient : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_PEERS(peers);
    testing::install_peers(m_home, peers);
    testing::write_text(m_home.agent_home() / "openclaw.json", testing::test_gateway_config(k_token).dump(2));
  }
  void TearDown() override {
    protocol::close_gateway_connection(m_gateway.port());
    m_gateway.stop();
  }
  protocol::GatewayAnswer call(std::string method, Json params = Json::object()) {
    GatewayRequest r;
    r.method = std::move(method);
    r.params = std::move(params);
    r.port = m_gateway.port();
    r.timeout = std::chrono::seconds(20);
    return protocol::gateway_call_blocking(m_pool.get_executor(), std::move(r));
  }

  testing::ScratchHome m_home;
  boost::asio::thread_pool m_pool{2};
  testing::GatewayProcess m_gateway{m_home.path(), testing::free_test_port()};
};

TEST_F(GatewayClient, ConnectsWithItsOwnDeviceAndSurvivesARestart) {
  // Nothing listens yet: the caller may take its fallback.
  const auto down = call("health");
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error().kind, GatewayFailure::Kind::unreachable);
  EXPECT_TRUE(down.error().use_fallback());

  ASSERT_EQ(m_gateway.start(), std::nullopt);
  const auto health = call("health");
  ASSERT_TRUE(health.has_value()) << describe(health) << "\n" << m_gateway.log_text();
  EXPECT_EQ(health->value("ok", false), true) << describe(health);
  // The admin scope reaches the cron methods; the same connection serves them.
  const auto jobs = call("cron.list", {{"includeDisabled", true}});
  ASSERT_TRUE(jobs.has_value()) << describe(jobs);
  EXPECT_TRUE((*jobs)["jobs"].is_array()) << describe(jobs);
  // A method the release lacks is an answer that allows the fallback; a bad
  // parameter is one that does not.
  const auto unknown = call("tarnwick.nothing");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().use_fallback()) << describe(unknown);
  const auto bad = call("cron.remove", {{"nonsense", 1}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, GatewayFailure::Kind::answered);
  EXPECT_FALSE(bad.error().use_fallback()) << describe(bad);

  // Our key pair, owner-only (the gateway checked its signature of the
  // challenge; a local backend with the gateway token needs no pairing).
  const auto key_file = m_home.path() / ".tarnwick/gateway-device.json";
  struct stat st {};
  ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_TRUE(protocol::load_or_create_device_identity(key_file.string()).has_value());

  // The gateway goes away under the open connection and comes back on the
  // same port: the first call after it opens a new connection.
  m_gateway.stop();
  const auto gone = call("health");
  ASSERT_FALSE(gone.has_value());
  EXPECT_TRUE(gone.error().use_fallback()) << describe(gone);
  ASSERT_EQ(m_gateway.start(), std::nullopt);
  const auto again = call("cron.list", Json::object());
  EXPECT_TRUE(again.has_value()) << describe(again);
}

TEST_F(GatewayClient, ARefusedTokenIsReportedWithTheGatewaysReason) {
  // The gateway runs with another token than the one we are configured with.
  ASSERT_EQ(m_gateway.start("a-token-that-tarnwick-does-not-know-0123456789"), std::nullopt);
  const auto refused = call("health");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, GatewayFailure::Kind::unreachable);
  EXPECT_TRUE(refused.error().use_fallback());
  EXPECT_EQ(refused.error().code, "AUTH_TOKEN_MISMATCH") << describe(refused);
  EXPECT_NE(refused.error().text.find("refused"), std::string::npos) << describe(refused);
}

}  // namespace
}  // namespace tarnwick
