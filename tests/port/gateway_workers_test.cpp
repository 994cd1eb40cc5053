// The commands that ask the running gateway hold no worker while they wait:
// on a dispatcher of one worker, many task changes and health checks at once
// are each answered with the gateway's answer. And something on port 18789
// that fails our handshake is named to the user at once, never handed to the
// command line. A fake gateway of ours takes the port.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "app/registration.h"
#include "dispatch/dispatcher.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "protocol/gateway_client.h"
#include "support/fake_gateway.h"
#include "support/invoke.h"
#include "support/openclaw_jobs.h"

namespace tarnwick {

using dispatch::CommandReply;
using dispatch::Dispatcher;

namespace {

using namespace std::chrono_literals;
using testing::FakeGateway;
using testing::FakePeer;
using testing::ok_response;

std::string describe(const CommandReply& r) {
  return r ? r->dump().substr(0, 300) : "error: " + r.error().substr(0, 300);
}

class GatewayWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value())
        << "port 18789 is taken by a program these tests did not start";
    testing::write_text(m_home.agent_home() / "cron/jobs.json", testing::k_openclaw_jobs);
    m_jobs = Json::parse(testing::k_openclaw_jobs)["jobs"];
  }
  void TearDown() override { protocol::close_gateway_connection(); }

  // Sends every call at once and waits for all answers (a guard against a
  // hang, far above what an answer takes).
  std::vector<CommandReply> all_at_once(Dispatcher& dispatcher,
                                        const std::vector<std::pair<std::string, Json>>& calls) {
    std::vector<std::shared_ptr<std::promise<CommandReply>>> promises;
    std::vector<std::future<CommandReply>> answers;
    for (const auto& [name, args] : calls) {
      auto p = std::make_shared<std::promise<CommandReply>>();
      answers.push_back(p->get_future());
      dispatcher.invoke(name, args, [p](CommandReply r) { p->set_value(std::move(r)); });
      promises.push_back(std::move(p));
    }
    std::vector<CommandReply> out;
    const auto guard = std::chrono::steady_clock::now() + 60s;
    for (auto& a : answers) {
      if (a.wait_until(guard) != std::future_status::ready) {
        ADD_FAILURE() << "a call was not answered";
        out.push_back(std::unexpected(std::string("no answer")));
        continue;
      }
      out.push_back(a.get());
    }
    return out;
  }

  testing::PortLock m_lock;
  testing::ScratchHome m_home;
  Json m_jobs;
  testing::NullSink m_sink;
};

TEST_F(GatewayWorkers, ManyChangesAndHealthChecksOnOneWorkerEachGetTheirAnswer) {
  const Json jobs = m_jobs;
  FakeGateway gateway(
      [&jobs](FakePeer& peer) {
        if (!peer.greet()) return;
        peer.serve([&jobs](const Json& request) -> std::vector<Json> {
          const std::string method = request.value("method", "");
          if (method == "health") return {ok_response(request, {{"ok", true}})};
          if (method != "cron.update") return {};
          for (Json job : jobs) {
            if (job["id"] != request["params"]["id"]) continue;
            job.update(request["params"]["patch"]);
            return {ok_response(request, job)};
          }
          return {};
        });
      },
      18789);
  Dispatcher dispatcher(testing::AppDispatcher::make_table(), m_sink, 1);
  std::vector<std::pair<std::string, Json>> calls;
  constexpr int k_rounds = 4;
  for (int i = 0; i < k_rounds; ++i) {
    for (const auto& job : m_jobs) calls.emplace_back("disable_scheduled_task", Json{{"taskId", job["id"]}});
    calls.emplace_back("check_port_in_use", Json{{"port", 18790}});
  }
  const auto answers = all_at_once(dispatcher, calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(calls[i].first + " " + calls[i].second.dump());
    ASSERT_TRUE(answers[i].has_value()) << describe(answers[i]);
    if (calls[i].first == "check_port_in_use") {
      EXPECT_EQ(*answers[i], Json(true));
    } else {
      EXPECT_EQ((*answers[i])["id"], calls[i].second["taskId"]);
      EXPECT_EQ((*answers[i])["enabled"], false) << describe(answers[i]);
    }
  }
  const auto methods = gateway.methods();
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "cron.update"), static_cast<long>(k_rounds * m_jobs.size()));
  // The open connection keeps the pool's work going until it closes.
  protocol::close_gateway_connection();
  dispatcher.join();
}

// A listener that answers the health probe and takes the WebSocket but never
// speaks: no change is sent anywhere, and the user reads why.
TEST_F(GatewayWorkers, AListenerThatFailsTheHandshakeIsNamedAndNotHandedToTheCommandLine) {
  FakeGateway gateway(
      [](FakePeer& peer) {
        if (peer.accept()) peer.hold();
      },
      18789);
  testing::AppDispatcher invoke;
  const std::string id = m_jobs[0]["id"];
  for (const char* command : {"enable_scheduled_task", "trigger_scheduled_task"}) {
    SCOPED_TRACE(command);
    const CommandReply r = invoke(command, {{"taskId", id}});
    ASSERT_FALSE(r.has_value()) << describe(r);
    EXPECT_NE(r.error().find("18789 端口上的网关未完成握手"), std::string::npos) << describe(r);
  }
  EXPECT_EQ(invoke("check_port_in_use", {{"port", 18790}}), CommandReply(Json(false)));
  EXPECT_TRUE(gateway.methods().empty()) << ::testing::PrintToString(gateway.methods());
  // The file is as it was: the command line did not make the change either.
  EXPECT_EQ(Json::parse(testing::read_text(m_home.agent_home() / "cron/jobs.json"))["jobs"], m_jobs);
}

}  // namespace
}  // namespace tarnwick
