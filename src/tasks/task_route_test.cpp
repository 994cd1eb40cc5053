// The route of a task change is decided by the change's own gateway call,
// which is awaited: a program that holds the gateway's port and never answers
// holds no worker, so a quick command still answers while the changes wait.
// (Port 18789: CTest runs this suite as it runs the tests that take the port.)
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "home/paths.h"
#include "support/invoke.h"
#include "support/openclaw_jobs.h"
#include "support/scratch.h"

namespace tarnwick::tasks {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using dispatch::CommandReply;
using dispatch::Dispatcher;

// Takes every connection on the gateway's port and never answers, as a
// program that holds the port and is no gateway does (or a gateway too busy
// to speak).
class SilentListener {
 public:
  SilentListener() : m_acceptor(m_io) {
    boost::system::error_code ec;
    const tcp::endpoint at(asio::ip::address_v4::loopback(), home::k_gateway_port);
    m_acceptor.open(at.protocol(), ec);
    if (!ec) m_acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) m_acceptor.bind(at, ec);
    if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    m_bound = !ec;
    if (!m_bound) return;
    accept();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~SilentListener() {
    m_io.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  bool bound() const { return m_bound; }
  int connections() const { return m_connections.load(); }

 private:
  void accept() {
    m_acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      ++m_connections;
      m_held.push_back(std::move(socket));  // held open, never read or written
      accept();
    });
  }
  asio::io_context m_io;
  tcp::acceptor m_acceptor;
  std::list<tcp::socket> m_held;  // touched on the listener's thread only
  std::atomic<int> m_connections{0};
  bool m_bound = false;
  std::thread m_thread;
};

TEST(TaskRoute, AProgramOnTheGatewayPortThatNeverAnswersHoldsNoWorker) {
  testing::ScratchHome home;
  const auto jobs = home.agent_home() / "cron/jobs.json";
  testing::write_text(jobs, testing::k_openclaw_jobs);
  const std::string before = testing::read_text(jobs);
  const std::string id = Json::parse(testing::k_openclaw_jobs)["jobs"][0]["id"];

  SilentListener listener;
  ASSERT_TRUE(listener.bound()) << "port " << home::k_gateway_port << " is taken by a program this test did not start";
  testing::NullSink sink;
  Dispatcher dispatcher(testing::AppDispatcher::make_table(), sink, 2);
  constexpr int k_changes = 8;
  std::atomic<int> answered{0};
  std::vector<std::future<CommandReply>> changes;
  for (int i = 0; i < k_changes; ++i) {
    auto done = std::make_shared<std::promise<CommandReply>>();
    changes.push_back(done->get_future());
    dispatcher.invoke("enable_scheduled_task", {{"taskId", id}}, [done, &answered](CommandReply r) {
      ++answered;
      done->set_value(std::move(r));
    });
  }
  // The changes have reached the port (what the next step needs), within a minute.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (listener.connections() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(listener.connections(), 0);

  // A change that held its worker while it waited for the port would keep the
  // quick command behind it until most changes had given up; awaited, the
  // quick command answers while every change still waits for the gateway
  // (its handshake is given 10 s).
  auto version_done = std::make_shared<std::promise<int>>();
  auto version = version_done->get_future();
  dispatcher.invoke("get_app_version", Json::object(),
                    [version_done, &answered](CommandReply r) { version_done->set_value(r ? answered.load() : -1); });
  ASSERT_EQ(version.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(version.get(), 0) << "changes answered before the quick command";

  // Each change is refused in words, and nothing reaches the file.
  for (auto& change : changes) {
    ASSERT_EQ(change.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const CommandReply r = change.get();
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_NE(r.error().find("未完成握手"), std::string::npos) << r.error();
  }
  EXPECT_EQ(testing::read_text(jobs), before);
}

}  // namespace
}  // namespace tarnwick::tasks
