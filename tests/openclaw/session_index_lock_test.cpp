// Our writes of the session index beside OpenClaw's own, through its own code
// (tests/support/openclaw_session_writer.mjs): both sides take OpenClaw's lock
// of the index, so neither loses the other's entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "chat/session_store.h"
#include "platform/process.h"
#include "shell/awaited_runners.h"
#include "support/build_paths.h"
#include "support/scratch.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

TEST(SessionIndexWithOpenClaw, WritersOnBothSidesAtOnceLoseNoEntry) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::ScratchHome home;
  const std::string index = chat::session_index_path();
  // Seeds the index with an entry that neither side writes, so the final check also shows that an
  // entry present before both sides began is still there afterwards.
  write_text(index, R"({"agent:main:main":{"sessionId":"m"}})");
  constexpr int k_each = 24;

  const fs::path dist = fs::canonical(peers.openclaw_bin).parent_path() / "dist";
  const fs::path script = fs::path(TARNWICK_BUILD_SOURCE_DIR) / "tests/support/openclaw_session_writer.mjs";
  const fs::path ready = home.path() / "ready";
  const fs::path go = home.path() / "go";
  // OpenClaw's writer runs as a separate node process, taking the dist directory, the index, its
  // key prefix, the count and the two handshake files as arguments. It runs asynchronously so that
  // our threads can write while it does.
  auto theirs = std::async(std::launch::async, [&] {
    return platform::run_captured(
        {(peers.node_bin_dir / "node").string(),
         {script.string(), dist.string(), index, "theirs_", std::to_string(k_each), ready.string(), go.string()}});
  });
  // Loading OpenClaw's code takes a while on a busy machine.
  while (!fs::exists(ready) && theirs.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
  }
  ASSERT_TRUE(fs::exists(ready)) << theirs.get().value_or(platform::Captured{}).err;
  // Writing `go` releases the node writer, so both sides start writing at about the same moment.
  write_text(go, "go");

  std::vector<std::thread> ours;
  std::vector<std::expected<chat::Registered, std::string>> results(k_each);
  for (int i = 0; i < k_each; ++i) {
    ours.emplace_back([i, &results] {
      // Each thread seeds its generator with its own index. The delays (0 to 299 ms) therefore
      // differ from thread to thread but repeat from run to run, which spreads our 24
      // registrations over the node side's writes.
      std::mt19937 random(static_cast<unsigned>(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
      // Each thread writes only its own slot of the pre-sized vector, so no lock is needed.
      results[static_cast<std::size_t>(i)] =
          shell::run_here(chat::register_session("ours_" + std::to_string(i), "m", i));
    });
  }
  for (auto& t : ours) t.join();
  const auto run = theirs.get();
  ASSERT_TRUE(run.has_value()) << run.error().text;
  EXPECT_TRUE(run->status.success()) << run->out << run->err;
  // Beyond a successful exit, the writer's output must contain "done".
  EXPECT_NE(run->out.find("done"), std::string::npos) << run->out << run->err;

  const Json doc = Json::parse(read_text(index));
  for (int i = 0; i < k_each; ++i) {
    // Each of our registrations must answer `added`, and all 24 keys from each side must be in the
    // index.
    EXPECT_EQ(results[static_cast<std::size_t>(i)], chat::Registered::added) << i;
    EXPECT_TRUE(doc.contains("ours_" + std::to_string(i))) << i;
    EXPECT_TRUE(doc.contains("theirs_" + std::to_string(i))) << i;
  }
  EXPECT_TRUE(doc.contains("agent:main:main"));
  // Neither side may leave OpenClaw's lock file behind.
  EXPECT_FALSE(fs::exists(index + ".lock"));
}

}  // namespace
}  // namespace tarnwick
