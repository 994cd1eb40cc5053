// Start, status, restart, stop and logs against the real OpenClaw gateway on
// port 18789.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "util/awaitable.h"  // before the other Asio headers

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <future>
#include <regex>
#include <set>

#include "gateway/service_start.h"
#include "home/paths.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/log_capture.h"
#include "support/standin_tools.h"
#include "util/log.h"

namespace tarnwick {

using dispatch::CommandReply;
using home::configured_gateway_token;
using home::extended_path;
using home::find_openclaw;

namespace {

using namespace std::chrono_literals;
using testing::alive;
using testing::eventually;
using testing::processes_with_home;

constexpr std::uint16_t k_port = 18789;

std::optional<pid_t> started_pid(const CommandReply& r) {
  std::smatch m;
  if (!r || !r->is_string()) return std::nullopt;
  const std::string text = r->get<std::string>();
  if (!std::regex_match(text, m, std::regex("服务已启动，PID: (\\d+)"))) return std::nullopt;
  return static_cast<pid_t>(std::stol(m[1]));
}

std::string describe(const CommandReply& r) { return r ? r->dump() : "error: " + r.error(); }

bool port_open() { return platform::connect_loopback(k_port, 200ms).has_value(); }

// Port 18789 free at the start, and whatever ran with the scratch home ended by
// pid at the end.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(port_open()) << "port 18789 is taken by a program these tests did not start"; }
  void TearDown() override { testing::end_processes_with_home(m_home.path()); }

  CommandReply invoke(std::string name, Json args = Json::object()) {
    return m_invoke(std::move(name), std::move(args));
  }

  // The gateway's processes: those that run with our scratch home.
  std::vector<pid_t> gateway_processes() const { return processes_with_home(m_home.path()); }

  bool all_ended(const std::vector<pid_t>& pids) const {
    return eventually([&] {
      for (const pid_t pid : pids) {
        if (alive(pid)) return false;
      }
      return true;
    });
  }

  std::filesystem::path gateway_log() const { return m_home.agent_home() / "logs/gateway.log"; }

  testing::PortLock m_lock;
  testing::ScratchHome m_home;
  testing::AppDispatcher m_invoke;
};

// The real OpenClaw, set up for a local gateway on the loopback address.
class GatewayService : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    if (HasFatalFailure()) return;
    TARNWICK_REQUIRE_PEERS(peers);
    testing::install_peers(m_home, peers);
    if (auto err = testing::configure_gateway(configure_local_mode())) FAIL() << *err;
  }
  virtual bool configure_local_mode() const { return true; }
};

TEST_F(GatewayService, StartsWatchesRestartsAndStopsTheRealGateway) {
  const Json stopped = {{"running", false},          {"pid", nullptr},       {"port", k_port},
                        {"uptime_seconds", nullptr}, {"memory_mb", nullptr}, {"cpu_percent", nullptr},
                        {"latency_ms", nullptr},     {"active_sessions", 0}};
  EXPECT_EQ(invoke("get_service_status"), CommandReply(stopped));
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务未在运行")));

  const auto started = invoke("start_service");
  const auto pid = started_pid(started);
  ASSERT_TRUE(pid.has_value()) << describe(started);
  EXPECT_TRUE(port_open());
  EXPECT_EQ(platform::first_listening_pid(k_port), static_cast<std::uint32_t>(*pid));

  // Without a configured token a new random one was stored first; the gateway
  // has it in its environment and nowhere on a command line.
  const auto token = configured_gateway_token();
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(std::regex_match(*token, std::regex("[0-9a-f]{48}"))) << *token;
  const auto processes = gateway_processes();
  ASSERT_GE(processes.size(), 2U);  // the openclaw launcher and the gateway it started
  for (const pid_t p : processes) {
    EXPECT_EQ(testing::proc_text(p, "cmdline").find(*token), std::string::npos) << p;
  }
  EXPECT_NE(testing::proc_text(*pid, "environ").find("OPENCLAW_GATEWAY_TOKEN=" + *token + '\0'), std::string::npos);
  // The gateway admits that token (`openclaw health` through the runner carries
  // it) and refuses another.
  EXPECT_EQ(invoke("check_port_in_use", {{"port", 18790}}), CommandReply(Json(true)));
  auto wrong = platform::run_captured(
      {"openclaw", {"health", "--timeout", "2000"}, {{"OPENCLAW_GATEWAY_TOKEN", std::string(48, '0')}}});
  ASSERT_TRUE(wrong.has_value());
  EXPECT_FALSE(wrong->status.success());
  EXPECT_NE((wrong->out + wrong->err).find("token mismatch"), std::string::npos) << wrong->out << wrong->err;

  const auto status = invoke("get_service_status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ((*status)["running"], true);
  EXPECT_EQ((*status)["pid"], *pid);
  EXPECT_EQ((*status)["port"], k_port);
  ASSERT_TRUE((*status)["memory_mb"].is_number()) << status->dump();
  EXPECT_GT((*status)["memory_mb"].get<double>(), 20.0);
  ASSERT_TRUE((*status)["uptime_seconds"].is_number_unsigned()) << status->dump();
  EXPECT_LT((*status)["uptime_seconds"].get<std::uint64_t>(), 120U);
  ASSERT_TRUE((*status)["latency_ms"].is_number_unsigned()) << status->dump();
  EXPECT_LT((*status)["latency_ms"].get<std::uint32_t>(), 500U);
  EXPECT_TRUE((*status)["cpu_percent"].is_null());
  EXPECT_EQ((*status)["active_sessions"], 0);

  // A second start meets the listening port in its checks.
  EXPECT_EQ(invoke("start_service"),
            CommandReply(std::unexpected(std::string("启动前检查失败: 端口 18789 已被其他程序占用"))));

  // What the gateway wrote reaches the log commands.
  ASSERT_TRUE(eventually([&] {
    const auto logs = invoke("get_logs", {{"lines", 50}});
    return logs && logs->dump().find("listening on ws://127.0.0.1:18789") != std::string::npos;
  })) << testing::read_text(gateway_log());
  const auto recent = invoke("get_recent_logs");
  ASSERT_TRUE(recent.has_value());
  EXPECT_FALSE(recent->empty());

  const auto restarted = invoke("restart_service");
  const auto new_pid = started_pid(restarted);
  ASSERT_TRUE(new_pid.has_value()) << describe(restarted);
  EXPECT_NE(*new_pid, *pid);
  EXPECT_TRUE(all_ended(processes)) << "the first gateway outlived the restart";
  // The second gateway appended to the log the first one wrote.
  EXPECT_TRUE(eventually([&] {
    const std::string log = testing::read_text(gateway_log());
    const auto first = log.find("listening on ws://");
    return first != std::string::npos && log.find("listening on ws://", first + 1) != std::string::npos;
  }));

  const auto before_stop = gateway_processes();
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
  EXPECT_FALSE(port_open());
  // Nothing of it is left, not even a zombie of the launcher we started.
  EXPECT_TRUE(eventually([&] {
    for (const pid_t p : before_stop) {
      if (testing::in_proc(p)) return false;
    }
    return true;
  })) << "processes left: "
      << fmt::format("{}", fmt::join(gateway_processes(), ", "));
  EXPECT_EQ(invoke("get_service_status"), CommandReply(stopped));

  EXPECT_EQ(invoke("clear_logs"), CommandReply(Json(nullptr)));
  EXPECT_EQ(testing::read_text(gateway_log()), "");
  EXPECT_EQ(invoke("get_logs"), CommandReply(Json::array()));
}

TEST_F(GatewayService, TwoStartsAtOnceBringUpOneGateway) {
  std::promise<CommandReply> first_answer, second_answer;
  m_invoke.dispatcher.invoke("start_service", Json::object(),
                             [&](CommandReply r) { first_answer.set_value(std::move(r)); });
  m_invoke.dispatcher.invoke("start_service", Json::object(),
                             [&](CommandReply r) { second_answer.set_value(std::move(r)); });
  auto first = first_answer.get_future().get();
  auto second = second_answer.get_future().get();
  const CommandReply busy = std::unexpected(std::string("服务正在启动中，请稍候"));
  ASSERT_TRUE(first == busy || second == busy) << describe(first) << " / " << describe(second);
  const CommandReply& winner = first == busy ? second : first;
  const auto pid = started_pid(winner);
  ASSERT_TRUE(pid.has_value()) << describe(winner);
  const auto listeners = platform::listening_pids(k_port);
  EXPECT_EQ(std::set<std::uint32_t>(listeners.begin(), listeners.end()),
            std::set<std::uint32_t>{static_cast<std::uint32_t>(*pid)});
  int gateways = 0;
  for (const pid_t p : gateway_processes()) gateways += testing::proc_text(p, "comm").starts_with("openclaw-gatewa");
  EXPECT_EQ(gateways, 1);
  // Once answered, the guard is free again: the next start gets as far as its checks.
  EXPECT_EQ(invoke("start_service"),
            CommandReply(std::unexpected(std::string("启动前检查失败: 端口 18789 已被其他程序占用"))));
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
}

// The process among ours that holds OpenClaw's gateway lock open (a gateway
// that has passed its lock and not yet, or already, listens), or 0.
pid_t gateway_lock_holder(const std::vector<pid_t>& processes) {
  for (const pid_t p : processes) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(p) + "/fd", ec)) {
      const auto target = std::filesystem::read_symlink(fd.path(), ec).filename().string();
      if (!ec && target.starts_with("gateway.") && target.ends_with(".lock")) return p;
    }
  }
  return 0;
}

// Two windows of ours, 启动 pressed in both: the other window's gateway takes
// OpenClaw's lock (and is held there until ours has been started), ours cannot
// listen beside it; this window answers as for a gateway already running, the
// other one that its gateway started.
TEST_F(GatewayService, AStartBesideAnotherWindowsStartSaysTheGatewayIsAlreadyRunning) {
  const char* tool = std::getenv("TARNWICK_INVOKE");
  ASSERT_NE(tool, nullptr);
  auto other_window = std::async(std::launch::async, [&] {
    return platform::run_captured({tool, {"start_service"}, {{"TARNWICK_LOG", "off"}}});
  });
  pid_t other_gateway = 0;
  ASSERT_TRUE(eventually([&] { return (other_gateway = gateway_lock_holder(gateway_processes())) > 0; }, 60s))
      << "the other window's gateway never took its lock";
  ::kill(other_gateway, SIGSTOP);
  ASSERT_FALSE(port_open()) << "the other window's gateway listened before it could be held";

  std::promise<CommandReply> answer;
  m_invoke.dispatcher.invoke("start_service", Json::object(), [&](CommandReply r) { answer.set_value(std::move(r)); });
  // Our own gateway process exists before the other one goes on.
  ASSERT_TRUE(eventually(
      [&] {
        for (const pid_t p : gateway_processes()) {
          if (p != other_gateway &&
              testing::proc_text(p, "cmdline").find(std::string("\0gateway\0--port\0", 16)) != std::string::npos)
            return true;
        }
        return false;
      },
      30s))
      << "this window started no gateway";
  ::kill(other_gateway, SIGCONT);

  EXPECT_EQ(describe(answer.get_future().get()), "error: 服务已在运行中");
  const auto other = other_window.get();
  ASSERT_TRUE(other.has_value()) << other.error().text;
  EXPECT_EQ(started_pid(CommandReply(Json::parse(other->out))), std::optional<pid_t>(other_gateway)) << other->out;
  const auto status = invoke("get_service_status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ((*status)["pid"], other_gateway);
  // The log the two gateways wrote is the owner's only.
  EXPECT_EQ(std::filesystem::status(gateway_log()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
}

TEST_F(GatewayService, TheGatewayOutlivesTheProgramThatStartedIt) {
  const char* tool = std::getenv("TARNWICK_INVOKE");
  ASSERT_NE(tool, nullptr);
  auto run = platform::run_captured({tool, {"start_service"}, {{"TARNWICK_LOG", "off"}}});
  ASSERT_TRUE(run.has_value()) << run.error().text;
  ASSERT_TRUE(run->status.success()) << run->err;
  const auto pid = started_pid(CommandReply(Json::parse(run->out)));
  ASSERT_TRUE(pid.has_value()) << run->out;
  // The starter has exited; the gateway still serves.
  EXPECT_TRUE(alive(*pid));
  EXPECT_TRUE(port_open());
  const auto status = invoke("get_service_status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ((*status)["pid"], *pid);
  const auto processes = gateway_processes();
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
  EXPECT_TRUE(all_ended(processes));
}

TEST_F(GatewayService, EnvFileReachesTheGatewayButCannotChangeItsPathOrToken) {
  testing::write_text(m_home.agent_home() / "env",
                      "export TARNWICK_PROBE=\"from env file\"\nexport PATH=\"/nowhere\"\n"
                      "export OPENCLAW_GATEWAY_TOKEN=\"env-file-token\"\n");
  const auto started = invoke("start_service");
  const auto pid = started_pid(started);
  ASSERT_TRUE(pid.has_value()) << describe(started);
  const std::string environ = '\0' + testing::proc_text(*pid, "environ");
  EXPECT_NE(environ.find(std::string("\0TARNWICK_PROBE=from env file\0", 30)), std::string::npos);
  EXPECT_NE(environ.find('\0' + std::string("PATH=") + extended_path() + '\0'), std::string::npos);
  EXPECT_EQ(environ.find("env-file-token"), std::string::npos);
  EXPECT_NE(environ.find("OPENCLAW_GATEWAY_TOKEN=" + *configured_gateway_token() + '\0'), std::string::npos);
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
}

class GatewayServiceUnconfigured : public GatewayService {
 protected:
  bool configure_local_mode() const override { return false; }
};

// Without gateway.mode the real gateway refuses to start and exits at once;
// the start waits out its 60 s and then names the exit.
TEST_F(GatewayServiceUnconfigured, ReportsAGatewayThatExitedEarly) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(invoke("start_service"),
            CommandReply(std::unexpected(std::string("服务启动失败，进程意外早退 (退出码: exit code: 1)"))));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 60s);
  EXPECT_NE(testing::read_text(m_home.agent_home() / "logs/gateway.err.log").find("gateway.mode"), std::string::npos);
  EXPECT_TRUE(gateway_processes().empty());
}

TEST_F(PortTest, ExplainsEveryFailedCheckBeforeStarting) {
  ::unsetenv("PATH");
  // The Node.js check looks where the gateway would: the usual folders, which
  // on a machine with a system Node.js hold one.
  std::string texts =
      "启动前检查失败: 找不到 openclaw 命令，请先通过 npm install -g openclaw 安装; PATH 环境变量未设置";
  if (!platform::find_on_path("node", extended_path())) texts += "; 找不到 Node.js，请确保已安装 Node.js";
  const CommandReply failed = std::unexpected(texts);
  EXPECT_EQ(invoke("start_service"), failed);
  // The failed start let go of the guard.
  EXPECT_EQ(invoke("start_service"), failed);
}

// A user whose own PATH names a new Node.js (as nvm puts it there) while the
// system's folders may hold an older one (Debian's /usr/bin/node): the checks,
// the start's pre-checks and the gateway itself all run the user's.
TEST_F(PortTest, TheGatewayRunsTheNodeJsOfTheUsersPath) {
  TARNWICK_REQUIRE_PEERS(peers);
  const auto nvm_bin = m_home.path() / ".nvm/versions/node/v24.0.0/bin";
  std::filesystem::create_directories(nvm_bin);
  std::filesystem::create_symlink(peers.node_bin_dir / "node", nvm_bin / "node");
  std::filesystem::create_directories(m_home.path() / ".npm-global/bin");
  std::filesystem::create_symlink(peers.openclaw_bin, m_home.path() / ".npm-global/bin/openclaw");
  ::setenv("PATH", (nvm_bin.string() + ":/usr/bin:/bin").c_str(), 1);
  if (auto err = testing::configure_gateway()) FAIL() << *err;

  const auto env = invoke("check_environment");
  ASSERT_TRUE(env) << env.error();
  EXPECT_TRUE((*env)["node_version"].get<std::string>().starts_with("v24.")) << env->dump();
  EXPECT_EQ((*env)["ready"], true);

  const auto started = invoke("start_service");
  const auto pid = started_pid(started);
  ASSERT_TRUE(pid.has_value()) << describe(started) << "\n"
                               << testing::read_text(gateway_log().parent_path() / "gateway.err.log");
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe");
  EXPECT_EQ(exe, std::filesystem::canonical(peers.node_bin_dir / "node"));
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
}

// Stand-ins for the OpenClaw launcher where the real one cannot show the case.
class GatewayServiceStandIn : public GatewayService {
 protected:
  void put_launcher(std::string_view script, unsigned mode) {
    const auto path = m_home.path() / ".npm-global/bin/openclaw";  // a place the locator looks first
    testing::write_text(path, script);
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
    m_launcher = path.string();
  }
  std::string m_launcher;
};

TEST_F(GatewayServiceStandIn, ReportsALauncherThatCannotBeStarted) {
  put_launcher("#!/bin/sh\nexit 0\n", 0644);
  EXPECT_EQ(invoke("start_service"), CommandReply(std::unexpected("启动服务失败: 启动失败 (路径: " + m_launcher +
                                                                  "): Permission denied (os error 13)")));
  EXPECT_TRUE(configured_gateway_token().has_value());  // the token was stored before the attempt
}

// Without a readable configuration no token can be stored, and the gateway is
// not started with the built-in one instead.
TEST_F(GatewayServiceStandIn, RefusesToStartWithoutAStoredToken) {
  put_launcher("#!/bin/sh\nexec sleep 600\n", 0755);
  testing::write_text(m_home.agent_home() / "openclaw.json", "{ not json");
  const auto r = invoke("start_service");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("启动服务失败: 解析配置文件失败")) << r.error();
  EXPECT_TRUE(gateway_processes().empty());
}

// A start with short waits, run straight on a pool of its own: its answer.
CommandReply start_with(const gateway::StartWaits& waits, boost::asio::thread_pool& pool) {
  return boost::asio::co_spawn(pool, gateway::start_service(waits), boost::asio::use_future).get();
}

std::string still_starting_text(int seconds, pid_t pid) {
  return fmt::format(
      "服务仍在启动中：{} 秒内端口 18789 尚未开始监听，网关进程 (PID: {}) 仍在运行；开始监听后状态将显示为运行中",
      seconds, pid);
}

// A gateway still running at the answer's deadline is still starting, not
// failed: a second start is refused as one under way until the last limit,
// after which the log gives the time-out and the child is left running.
TEST_F(GatewayServiceStandIn, AGatewayThatNeverListensIsStillStartingUntilTheLastLimitAndLeftRunning) {
  put_launcher("#!/bin/sh\nexec sleep 600\n", 0755);
  boost::asio::thread_pool pool(1);
  testing::LogCapture log;
  const CommandReply r = start_with({4, 24, 500ms}, pool);  // the answer after 2 s, the last limit at 12 s
  const auto left = gateway_processes();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(r, CommandReply(Json(still_starting_text(2, left[0]))));
  EXPECT_EQ(invoke("start_service"), CommandReply(std::unexpected(std::string("服务正在启动中，请稍候"))));
  ASSERT_TRUE(eventually([] { return gateway::StartGuard::try_take().has_value(); }, 120s));
  EXPECT_TRUE(alive(left[0]));
  EXPECT_EQ(testing::proc_text(left[0], "comm"), "sleep\n");
  EXPECT_TRUE(log.has_line("[服务] ✗ 服务启动超时（12秒），端口仍未可用，请检查 openclaw 日志")) << log.text();
}

// A gateway that listens only after the answer (as one whose channels first
// try the network): the answer says it is still starting, and once it listens
// the status shows it running and a new start is refused as a running one.
TEST_F(GatewayServiceStandIn, AGatewayThatListensAfterTheAnswerShowsRunningOnceItListens) {
  TARNWICK_REQUIRE_PEERS(peers);
  const auto go = m_home.path() / "go";
  testing::make_fifo(go);
  put_launcher(fmt::format("#!/bin/sh\nread line < '{}'\nexec '{}' -e \"require('net').createServer().listen(18789, "
                           "'127.0.0.1')\"\n",
                           go.string(), (peers.node_bin_dir / "node").string()),
               0755);
  boost::asio::thread_pool pool(1);
  testing::LogCapture log;
  const CommandReply r = start_with({4, 4 + 240, 500ms}, pool);  // the answer after 2 s, then up to 2 minutes more
  const auto started = gateway_processes();
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(r, CommandReply(Json(still_starting_text(2, started[0]))));
  EXPECT_EQ((*invoke("get_service_status"))["running"], false);

  testing::write_text(go, "listen\n");
  ASSERT_TRUE(eventually([] { return gateway::StartGuard::try_take().has_value(); }, 120s));
  const auto status = invoke("get_service_status");
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ((*status)["running"], true);
  EXPECT_EQ((*status)["pid"], started[0]);
  const std::string lines = log.text();
  EXPECT_NE(lines.find("[服务] ✓ 启动成功 ("), std::string::npos) << lines;
  EXPECT_NE(lines.find(fmt::format("), PID: {}\n", started[0])), std::string::npos) << lines;
  EXPECT_EQ(invoke("start_service"),
            CommandReply(std::unexpected(std::string("启动前检查失败: 端口 18789 已被其他程序占用"))));
}

// Another program listening on 127.0.0.1:18789 (and on [::1]:18789 when
// `also_ipv6`, as the gateway does) in a session of its own, as a second
// gateway of another home would: its pid once it listens, else -1.
pid_t stranger_listener(bool ignore_sigterm, bool also_ipv6 = false) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (ignore_sigterm) ::signal(SIGTERM, SIG_IGN);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(k_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0 ? '1' : '0';
    if (ok == '1' && also_ipv6) {
      // Only listening: the probes come to 127.0.0.1.
      const int fd6 = ::socket(AF_INET6, SOCK_STREAM, 0);
      ::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      sockaddr_in6 a6{};
      a6.sin6_family = AF_INET6;
      a6.sin6_port = htons(k_port);
      a6.sin6_addr = in6addr_loopback;
      if (fd6 < 0 || ::bind(fd6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0 || ::listen(fd6, 4) != 0) ok = '0';
    }
    (void)::write(ready[1], &ok, 1);
    // Takes every connection (the probes') and closes it, as a server does.
    for (;;) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) ::close(c);
    }
  }
  ::close(ready[1]);
  char ok = '0';
  const bool answered = ::read(ready[0], &ok, 1) == 1;
  ::close(ready[0]);
  if (answered && ok == '1') return child;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// The port taken by a stranger after the checks, while our gateway starts:
// ours cannot listen, and the answer names the stranger, not as our gateway.
TEST_F(GatewayService, AStrangerThatTakesThePortDuringTheStartIsNoSuccess) {
  std::promise<CommandReply> answer;
  m_invoke.dispatcher.invoke("start_service", Json::object(), [&](CommandReply r) { answer.set_value(std::move(r)); });
  // Our gateway's process exists (not one of the checks' children, which run
  // with the same home): the stranger takes the port before it can listen.
  ASSERT_TRUE(eventually(
      [&] {
        for (const pid_t p : gateway_processes()) {
          if (testing::proc_text(p, "cmdline").find(std::string("\0gateway\0--port\0", 16)) != std::string::npos)
            return true;
        }
        return false;
      },
      30s))
      << "no gateway was started";
  const pid_t stranger = stranger_listener(false);
  ASSERT_GT(stranger, 0) << "the stranger could not take the port: the gateway was faster";
  const CommandReply r = answer.get_future().get();
  ASSERT_FALSE(r.has_value()) << describe(r);
  const std::string err_log = (m_home.agent_home() / "logs/gateway.err.log").string();
  // "PID: <stranger>, <its command line>": this test program, forked.
  EXPECT_TRUE(r.error().starts_with(fmt::format("服务启动失败：端口 18789 已被其他程序占用（PID: {}，", stranger)))
      << r.error();
  EXPECT_NE(r.error().find("tarnwick_port_tests"), std::string::npos) << r.error();
  EXPECT_TRUE(r.error().ends_with("），启动的 Gateway 未能监听，请查看其错误日志: " + err_log)) << r.error();
  EXPECT_FALSE(testing::read_text(err_log).empty());
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, nullptr, 0);
}

// A process listening on two addresses holds two listeners, and is asked to
// end once in each pass.
TEST_F(PortTest, AListenerOnTwoAddressesIsAskedToEndOnce) {
  const pid_t child = stranger_listener(false, true);
  ASSERT_GT(child, 0) << "no listener on 127.0.0.1 and [::1]";
  ASSERT_EQ(platform::listening_pids(k_port), (std::vector<std::uint32_t>(2, static_cast<std::uint32_t>(child))));
  log::init(std::string("info"), std::string("never"));
  ::testing::internal::CaptureStderr();
  const CommandReply stopped = invoke("stop_service");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  log::init(std::string("info"), std::nullopt);
  EXPECT_EQ(stopped, CommandReply(Json("服务已停止")));
  EXPECT_NE(lines.find(fmt::format("[服务] 发现 1 个进程监听端口 18789: [{}]\n", child)), std::string::npos) << lines;
  const std::string asked = fmt::format("[服务] 杀死进程 PID: {}, force: false", child);
  const auto first = lines.find(asked);
  EXPECT_NE(first, std::string::npos) << lines;
  EXPECT_EQ(lines.find(asked, first + 1), std::string::npos) << lines;
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The update ends a running gateway before npm changes a file under it, and
// leaves it ended (a stranger stands in for it here; the stand-in npm fails).
TEST_F(PortTest, UpdateEndsTheGatewayBeforeItChangesAnything) {
  const pid_t child = stranger_listener(false);
  ASSERT_GT(child, 0);
  testing::StandinTools tools;
  tools.add("npm", "exit 1");
  ::setenv("PATH", tools.path_value().c_str(), 1);
  const CommandReply updated = invoke("update_openclaw");
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_EQ((*updated)["success"], false) << updated->dump(2);
  EXPECT_FALSE(port_open());
  int status = 0;
  const pid_t reaped = ::waitpid(child, &status, WNOHANG);
  if (reaped != child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  EXPECT_EQ(reaped, child) << "the listener outlived the update";
  EXPECT_FALSE(tools.calls("npm").empty());  // npm ran after the stop, not instead of it
}

// OpenClaw laid out as the one-click install puts it into the user's npm
// prefix, its package a link to the peers' copy: the uninstall removes links
// of the scratch home only. The gateway it started runs under no service
// manager, so OpenClaw's own `gateway stop` does not reach it; the uninstall
// ends it first, as a stop does, and says so only once the port is free.
TEST_F(PortTest, UninstallEndsTheGatewayThisProgramStarted) {
  TARNWICK_REQUIRE_PEERS(peers);
  namespace fs = std::filesystem;
  const fs::path prefix = m_home.path() / ".npm-global";
  const fs::path project = prefix / "lib/tarnwick-openclaw";
  fs::create_directories(project / "node_modules");
  fs::create_directory_symlink(fs::canonical(peers.openclaw_bin).parent_path(), project / "node_modules/openclaw");
  fs::create_directories(prefix / "bin");
  fs::create_symlink(project / "node_modules/openclaw/openclaw.mjs", prefix / "bin/openclaw");
  ::setenv("PATH", (peers.node_bin_dir.string() + ":/usr/bin:/bin").c_str(), 1);
  ASSERT_EQ(find_openclaw(), (prefix / "bin/openclaw").string());
  if (auto err = testing::configure_gateway()) FAIL() << *err;
  const auto started = invoke("start_service");
  ASSERT_TRUE(started_pid(started).has_value()) << describe(started);
  const auto processes = gateway_processes();

  const CommandReply removed = invoke("uninstall_openclaw");
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_EQ((*removed)["success"], true) << removed->dump(2);
  EXPECT_TRUE((*removed)["message"].get<std::string>().starts_with("OpenClaw 已成功卸载！")) << removed->dump(2);
  EXPECT_FALSE(port_open());
  EXPECT_TRUE(all_ended(processes));
  const CommandReply status = invoke("get_service_status");
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ((*status)["running"], false);
  EXPECT_FALSE(fs::exists(project));
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix / "bin/openclaw")));
  EXPECT_TRUE(fs::exists(peers.openclaw_bin));  // the peers' copy is untouched
}

// A listener that ignores the polite request: the forced pass ends it.
TEST_F(PortTest, ForcesAListenerThatIgnoresSigterm) {
  const pid_t child = stranger_listener(true);
  ASSERT_GT(child, 0);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(invoke("stop_service"), CommandReply(Json("服务已停止")));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 3s);  // both pauses passed
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
}  // namespace tarnwick
