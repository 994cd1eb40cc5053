/*
 * Tests for three commands, each run by name through an AppDispatcher and compared with the reply
 * it gives: the dashboard address with its token percent-encoded, the port check answered by a TCP
 * connection, and port 18790 answered by the exit code of `openclaw health`. Each test that
 * touches the agent home builds its own ScratchHome.
 */
#include "gateway/process_queries.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/invoke.h"
#include "support/log_capture.h"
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
  EXPECT_EQ(invoke("get_openclaw_dashboard_url"),
            CommandReply(Json("http://127.0.0.1:18789/chat?token=fallback-token")));
  ::unsetenv("TARNWICK_FALLBACK_GATEWAY_TOKEN");
  // Traced: & becomes %26, # becomes %23, the space becomes %20, / becomes %2F, and é becomes its
  // two UTF-8 bytes %C3%A9.
  write_text(home.agent_home() / "openclaw.json", R"({"gateway":{"auth":{"token":"a&b#c d/é"}}})");
  EXPECT_EQ(invoke("get_openclaw_dashboard_url"),
            CommandReply(Json("http://127.0.0.1:18789/chat?token=a%26b%23c%20d%2F%C3%A9")));
}

TEST(ProcessQueries, PortInUseIsAskedByConnecting) {
  testing::AppDispatcher invoke;
  namespace ip = boost::asio::ip;
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port, and this acceptor already listens on loopback, so a
  // connection to it succeeds.
  ip::tcp::acceptor listener(io, ip::tcp::endpoint(ip::address_v4::loopback(), 0));
  const int port = listener.local_endpoint().port();
  EXPECT_EQ(invoke("check_port_in_use", {{"port", port}}), CommandReply(Json(true)));
  // Once the listener is closed, the same port answers false, and port 0 answers false as well.
  listener.close();
  EXPECT_EQ(invoke("check_port_in_use", {{"port", port}}), CommandReply(Json(false)));
  EXPECT_EQ(invoke("check_port_in_use", {{"port", 0}}), CommandReply(Json(false)));
  const auto missing = invoke("check_port_in_use");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "invalid args `port` for command `check_port_in_use`: command check_port_in_use missing required key port");
  // 65536 is one past the largest 16-bit port, so the arguments are rejected rather than wrapped.
  EXPECT_FALSE(invoke("check_port_in_use", {{"port", 65536}}).has_value());
}

// Port 18790 is asked of OpenClaw's health check when no gateway takes the
// question (none listens here): the check's exit code is the answer, and the
// debug line names that road.
TEST(ProcessQueries, Port18790IsAskedOfOpenClawsHealthCheck) {
  for (const auto& [exit_code, in_use] : {std::pair{0, true}, std::pair{1, false}}) {
    SCOPED_TRACE(exit_code);
    ScratchHome home;
    // The script exits 9 unless its arguments are exactly "health --timeout 2000". So a true or
    // false answer also proves the command line the check uses.
    const auto launcher = home.path() / ".npm-global/bin/openclaw";  // a place the locator looks first
    write_text(launcher,
               fmt::format("#!/bin/sh\n[ \"$*\" = \"health --timeout 2000\" ] || exit 9\nexit {}\n", exit_code));
    // owner_all makes the script executable; without it, the locator's launch would fail.
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    testing::AppDispatcher invoke;
    // Debug level is needed because the two lines checked below are debug lines of the process
    // logger.
    testing::LogCapture log("tarnwick::commands::process=debug");
    EXPECT_EQ(invoke("check_port_in_use", {{"port", 18790}}), CommandReply(Json(in_use)));
    EXPECT_TRUE(log.has_line("[进程检查] 使用 openclaw health 检查端口 18790...")) << log.text();
    EXPECT_TRUE(log.has_line(fmt::format("[进程检查] 端口 18790 状态: {}", in_use ? "被占用" : "空闲"))) << log.text();
  }
}

}  // namespace
}  // namespace tarnwick::gateway
