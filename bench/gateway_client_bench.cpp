// Our gateway client beside the OpenClaw command line on the same real gateway
// (a port of 18900-18999 in a scratch home, so no lock of 18789 is held):
// a task toggle (cron.update) and a task run now (cron.run), median of N runs
// each way, with the command line's failures counted; and a chat turn whose
// stand-in model paces its stream: when the first piece reaches us after the
// model sent it, and the turn's time over the model's own.
//
//   gateway_client_bench [runs=20] [chat turns=5]
#include <unistd.h>

#include <boost/asio/thread_pool.hpp>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "home/paths.h"
#include "program_run.h"
#include "protocol/gateway_client.h"
#include "stats.h"
#include "support/gateway_process.h"
#include "support/model_server.h"
#include "support/scratch.h"

namespace {

using tarnwick::Json;
using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::millis;
namespace protocol = tarnwick::protocol;
namespace tt = tarnwick::testing;
using namespace std::chrono_literals;

constexpr const char* k_token = "9a8b7c6d5e4f30211203f4e5d6c7b8a99a8b7c6d5e4f3021";

// One row of the table: ours and cli hold milliseconds per run, and cli_failures counts CLI runs
// that failed but whose time was still recorded.
struct Row {
  std::string what;
  std::vector<double> ours, cli;
  int cli_failures = 0;
};

// Prints the two medians and the failures as a count over the number of CLI samples.
void print(const Row& r) {
  std::printf("| %-44s | %10.1f | %12.1f | %8d/%zu |\n", r.what.c_str(), median(r.ours), median(r.cli), r.cli_failures,
              r.cli.size());
}

// Blocks on the pool's executor until the gateway answers or the 120 s timeout passes; listener
// and expect_final are passed on unchanged.
protocol::GatewayAnswer call(boost::asio::thread_pool& pool, std::uint16_t port, std::string method, Json params,
                             protocol::GatewayListener listener = {}, bool expect_final = false) {
  protocol::GatewayRequest r;
  r.method = std::move(method);
  r.params = std::move(params);
  r.port = port;
  r.timeout = 120s;
  r.listener = std::move(listener);
  r.expect_final = expect_final;
  return protocol::gateway_call_blocking(pool.get_executor(), std::move(r));
}

// Runs the command line; its time, or a negative one when it failed.
double cli_ms(const std::vector<std::string>& argv, const std::filesystem::path& home) {
  // The sign carries success, so the caller gets one number: for example, a failed 250 ms run
  // comes back as -250.
  const auto run = tarnwick::bench::run_program(argv, home);
  return run.ok ? run.ms : -run.ms;
}

// The time from the start until the program's first byte on standard output.
double first_output_ms(const std::vector<std::string>& argv, Clock::time_point* first) {
  // Each argument is wrapped in single quotes for the shell, and stderr is discarded.
  std::string line;
  for (const auto& a : argv) line += "'" + a + "' ";
  line += "2>/dev/null";
  const auto t0 = Clock::now();
  FILE* out = ::popen(line.c_str(), "r");
  if (out == nullptr) return -1;
  char buf[4096];
  bool seen = false;
  // Reads one byte at a time, so the first byte is timestamped as soon as it arrives; only buf[0]
  // is used.
  while (std::fread(buf, 1, 1, out) == 1) {
    if (!seen) *first = Clock::now();
    seen = true;
  }
  const int status = ::pclose(out);
  // Returns -1 on a non-zero exit or empty output; in that case *first is left untouched.
  return status == 0 && seen ? millis(Clock::now() - t0) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns non-numeric text into 0, which means no runs.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const int turns = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto peers = tt::find_peers();
  if (!peers) {
    std::fprintf(stderr, "the test peers are not installed (TARNWICK_PEERS_DIR)\n");
    return 1;
  }
  tt::ScratchHome home;
  tt::install_peers(home, *peers);
  tt::ModelServer server;
  const std::vector<std::string> pieces = {"The ",  "first ", "piece ", "and ",  "nine ",
                                           "more ", "of ",    "the ",   "same ", "reply."};
  server.reply_in_pieces(pieces);
  constexpr auto k_gap = 100ms;
  server.pace_stream(k_gap);
  // The same token is later handed to the command line, so both clients use the same credentials
  // against this gateway.
  tt::write_model_config(home.agent_home(), server, tt::test_gateway_config(k_token));
  tt::GatewayProcess gateway(home.path(), tt::free_test_port());
  if (auto err = gateway.start()) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  const std::uint16_t port = gateway.port();
  const std::string url = "ws://127.0.0.1:" + std::to_string(port);
  boost::asio::thread_pool pool(4);
  const auto openclaw = tarnwick::home::find_openclaw().value_or("openclaw");

  // The task is created disabled, with an interval of 86400000 ms (24 hours).
  const auto added = call(pool, port, "cron.add", Json::parse(R"({"name": "bench", "enabled": false,
      "schedule": {"kind": "every", "everyMs": 86400000}, "sessionTarget": "isolated", "wakeMode": "now",
      "payload": {"kind": "agentTurn", "message": "say done"}, "delivery": {"mode": "none"}})"));
  if (!added) {
    std::fprintf(stderr, "cron.add: %s\n", added.error().text.c_str());
    return 1;
  }
  const std::string id = (*added)["id"];

  Row toggle{"task toggle (enable/disable)", {}, {}, 0};
  Row trigger{"task run now", {}, {}, 0};
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    // Even runs enable the task and odd runs disable it, so every call changes its state; a failed
    // call is stored as -1.
    const auto a = call(pool, port, "cron.update", {{"id", id}, {"patch", {{"enabled", i % 2 == 0}}}});
    toggle.ours.push_back(a ? millis(Clock::now() - t0) : -1);
    const auto t1 = Clock::now();
    const auto b = call(pool, port, "cron.run", {{"id", id}, {"mode", "force"}});
    trigger.ours.push_back(b ? millis(Clock::now() - t1) : -1);
  }
  for (int i = 0; i < runs; ++i) {
    const double t = cli_ms({openclaw, "cron", i % 2 == 0 ? "enable" : "disable", id, "--url", url, "--token", k_token},
                            home.path());
    toggle.cli_failures += t < 0;
    // A failed CLI run keeps its absolute time, so it still counts in the median.
    toggle.cli.push_back(t < 0 ? -t : t);
    const double r = cli_ms({openclaw, "cron", "run", id, "--url", url, "--token", k_token}, home.path());
    trigger.cli_failures += r < 0;
    trigger.cli.push_back(r < 0 ? -r : r);
  }

  // Chat: ours through the gateway's agent method, today's `openclaw agent --local`.
  Row first{"chat: first piece after the model sent it", {}, {}, 0};
  Row over{"chat: turn over the model's own time", {}, {}, 0};
  Row before_model{"  of it: until the model is asked", {}, {}, 0};
  Row after_model{"  of it: after the model's last piece", {}, {}, 0};
  Clock::time_point last_sent{};
  // This turn's chunks start at index `from`; the function also records the last send time in the
  // shared last_sent. Example: 10 pieces 100 ms apart span 900 ms from first to last, plus one gap
  // before the first, which makes 1000 ms.
  const auto model_time = [&](std::size_t from, Clock::time_point* first_sent) {
    const auto sent = server.sent_chunks();
    if (sent.size() <= from) return -1.0;
    *first_sent = sent[from].sent;
    last_sent = sent.back().sent;
    // The model's own time: its first chunk (one gap after the request) to its last.
    return millis(sent.back().sent - sent[from].sent) + millis(k_gap);
  };
  for (int i = 0; i < turns; ++i) {
    const std::size_t before = server.sent_chunks().size();
    // The listener may run on pool threads, so first_piece is guarded by this mutex.
    std::mutex m;
    Clock::time_point first_piece{};
    const std::string run_id = protocol::new_idempotency_key();
    const auto t0 = Clock::now();
    const auto turn = call(
        pool, port, "agent",
        {{"message", "bench turn " + std::to_string(i)},
         {"sessionId", "bench_ours_" + std::to_string(i)},
         {"idempotencyKey", run_id}},
        [&](const std::string& name, const Json& p) -> protocol::ListenVerdict {
          // Events from other runs or streams get the default verdict and leave first_piece
          // untouched.
          if (name != "agent" || p.value("runId", "") != run_id || p.value("stream", "") != "assistant") return {};
          std::lock_guard lock(m);
          // Only the first assistant event sets the time.
          if (first_piece == Clock::time_point{}) first_piece = Clock::now();
          return {protocol::ListenVerdict::Kind::progress, {}};
        },
        true);
    const double total = millis(Clock::now() - t0);
    Clock::time_point first_sent{};
    const double model = model_time(before, &first_sent);
    // A failed turn of ours is reported on stderr and skipped; it is not counted in cli_failures.
    if (!turn || model < 0 || first_piece == Clock::time_point{}) {
      std::fprintf(stderr, "our turn %d failed: %s\n", i, turn ? "no piece" : turn.error().text.c_str());
      continue;
    }
    first.ours.push_back(millis(first_piece - first_sent));
    over.ours.push_back(total - model);
    // The first chunk leaves one gap after the model is asked, so subtracting k_gap gives the time
    // until the request reached the model.
    before_model.ours.push_back(millis(first_sent - t0) - millis(k_gap));
    // The time from the model's last piece to the end of the turn.
    after_model.ours.push_back(total - millis(last_sent - t0));
  }
  for (int i = 0; i < turns; ++i) {
    const std::size_t before = server.sent_chunks().size();
    Clock::time_point first_out{};
    const auto t0 = Clock::now();
    const double total = first_output_ms(
        {openclaw, "agent", "--local", "--message", "bench turn", "--session-id", "bench_cli_" + std::to_string(i)},
        &first_out);
    Clock::time_point first_sent{};
    const double model = model_time(before, &first_sent);
    // A failure is counted only in the first and over rows; the two breakdown rows just get no
    // sample.
    if (total < 0 || model < 0) {
      ++first.cli_failures;
      ++over.cli_failures;
      continue;
    }
    first.cli.push_back(millis(first_out - first_sent));
    over.cli.push_back(total - model);
    before_model.cli.push_back(millis(first_sent - t0) - millis(k_gap));
    after_model.cli.push_back(total - millis(last_sent - t0));
  }

  std::printf("gateway client beside the OpenClaw command line, same gateway (port %u), median ms\n", port);
  std::printf("| %-44s | %10s | %12s | %10s |\n", "", "ours", "openclaw CLI", "CLI fails");
  // Each dash run is two wider than its column's printf width, which accounts for the spaces
  // around each cell.
  std::printf("|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(12, '-').c_str(),
              std::string(14, '-').c_str(), std::string(12, '-').c_str());
  for (const Row* r : {&toggle, &trigger, &first, &over, &before_model, &after_model}) print(*r);
  std::printf("(tasks: %d runs each; chat: %d turns each, the model writing %zu pieces %lld ms apart)\n", runs, turns,
              pieces.size(), static_cast<long long>(k_gap.count()));
  // The client connection is closed before the gateway process is stopped.
  protocol::close_gateway_connection(port);
  gateway.stop();
  return 0;
}
