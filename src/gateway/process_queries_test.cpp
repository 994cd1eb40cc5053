#include "gateway/process_queries.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::gateway {

using dispatch::CommandReply;

namespace {

using testing::ScratchHome;
using testing::write_text;

TEST(ProcessQueries, DashboardAddressCarriesTheTokenEncoded) {
  ScratchHome home;
  testing::AppDispatcher invoke;
  ::setenv("TARNWICK_FALLBACK_GATEWAY_TOKEN", "fallback-token", 1);
  EXPECT_EQ(invoke("get_openclaw_dashboard_url"), CommandReply(Json("http://127.0.0.1:18789/chat?token=fallback-token")));
  ::unsetenv("TARNWICK_FALLBACK_GATEWAY_TOKEN");
  write_text(home.agent_home() / "openclaw.json", R"({"gateway":{"auth":{"token":"a&b#c d/é"}}})");
  EXPECT_EQ(invoke("get_openclaw_dashboard_url"),
            CommandReply(Json("http://127.0.0.1:18789/chat?token=a%26b%23c%20d%2F%C3%A9")));
}

TEST(ProcessQueries, PortInUseIsAskedByConnecting) {
  testing::AppDispatcher invoke;
  namespace ip = boost::asio::ip;
  boost::asio::io_context io;
  ip::tcp::acceptor listener(io, ip::tcp::endpoint(ip::address_v4::loopback(), 0));
  const int port = listener.local_endpoint().port();
  EXPECT_EQ(invoke("check_port_in_use", {{"port", port}}), CommandReply(Json(true)));
  listener.close();
  EXPECT_EQ(invoke("check_port_in_use", {{"port", port}}), CommandReply(Json(false)));
  EXPECT_EQ(invoke("check_port_in_use", {{"port", 0}}), CommandReply(Json(false)));
  const auto missing = invoke("check_port_in_use");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "invalid args `port` for command `check_port_in_use`: command check_port_in_use missing required key port");
  EXPECT_FALSE(invoke("check_port_in_use", {{"port", 65536}}).has_value());
}

}  // namespace
}  // namespace tarnwick::gateway
