// Many `tarnwick-invoke` processes writing the same documents at once, each a
// write of its own (an env key, a scheduled task, a model provider): every
// write answered as saved is in the document afterwards, and every refused one
// changed nothing, also where the lock files cannot be made and where HOME is
// reached through a link. In tests/port: the scheduled tasks go to jobs.json
// only while nothing listens on port 18789.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/process.h"
#include "port/gateway_home.h"
#include "support/scratch.h"
#include "util/json.h"
#include "util/json_read.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Number of processes that make each kind of write at once; it is also the range the env check
// scans, K0 to K31.
constexpr int k_writers = 32;

// One kind of write. `command` is the tarnwick-invoke command, `args` builds writer i's arguments,
// `name` gives the name write i should leave, and `stored` collects which of those names a home's
// documents hold. Comparing `name` against `stored` finds lost writes.
struct Write {
  std::string command;
  std::function<Json(int)> args;
  // The names of the writes that the documents of `home` hold.
  std::function<std::set<std::string>(const fs::path& home)> stored;
  std::function<std::string(int)> name;
};

// Both a missing file and text that does not parse give null, and the `stored` functions treat
// null as holding no names.
Json parse_or_null(const fs::path& file) {
  if (!fs::exists(file)) return nullptr;
  auto doc = parse_json<Json>(testing::read_text(file));
  return doc ? *doc : Json(nullptr);
}

// The three writes each go to a different document under ~/.openclaw: env, cron/jobs.json and
// openclaw.json.
const Write k_writes[] = {
    {"save_env_value",
     [](int i) {
       return Json{{"key", "K" + std::to_string(i)}, {"value", "v" + std::to_string(i)}};
     },
     [](const fs::path& home) {
       std::set<std::string> keys;
       const auto env = home / ".openclaw/env";
       if (!fs::exists(env)) return keys;
       const std::string text = testing::read_text(env);
       for (int i = 0; i < k_writers; ++i) {
         const std::string k = "K" + std::to_string(i);
         // A key counts only when its line holds the exact value its writer sent. For example,
         // writer 3 must leave `export K3="v3"`, so a K3 carrying another value counts as lost.
         if (text.find("export " + k + "=\"v" + std::to_string(i) + "\"") != std::string::npos) keys.insert(k);
       }
       return keys;
     },
     [](int i) { return "K" + std::to_string(i); }},
    {"create_scheduled_task",
     [](int i) {
       return Json{{"input", {{"name", "t" + std::to_string(i)}, {"command", "say hi"}, {"schedule", "0 9 * * *"}}}};
     },
     [](const fs::path& home) {
       std::set<std::string> names;
       const Json doc = parse_or_null(home / ".openclaw/cron/jobs.json");
       if (doc.is_object() && doc["jobs"].is_array()) {
         // A job without a name is stored as "", which never matches a "tN" name.
         for (const auto& job : doc["jobs"]) names.insert(job.value("name", ""));
       }
       return names;
     },
     [](int i) { return "t" + std::to_string(i); }},
    {"save_provider",
     [](int i) {
       return Json{{"providerName", "p" + std::to_string(i)},
                   {"baseUrl", "https://api.example.com/v1"},
                   {"apiKey", "sk-" + std::to_string(i)},
                   {"apiType", "openai-completions"},
                   {"models", Json::array({{{"id", "m"}, {"name", "M"}}})}};
     },
     [](const fs::path& home) {
       std::set<std::string> names;
       const Json doc = parse_or_null(home / ".openclaw/openclaw.json");
       if (doc.is_object() && doc.contains("models") && doc["models"]["providers"].is_object()) {
         for (const auto& [name, _] : doc["models"]["providers"].items()) names.insert(name);
       }
       return names;
     },
     [](int i) { return "p" + std::to_string(i); }},
};

// `saved` is true only when the process exited with success; `error` holds its stderr in either
// case.
struct Answer {
  bool saved = false;
  std::string error;
};

// All writers at once; writer i runs with HOME `home_of(i)`.
std::vector<Answer> write_at_once(const Write& w, const std::function<fs::path(int)>& home_of) {
  const char* invoke = std::getenv("TARNWICK_INVOKE");
  EXPECT_NE(invoke, nullptr);
  std::vector<std::future<std::expected<platform::Captured, platform::SysError>>> running;
  for (int i = 0; i < k_writers; ++i) {
    // The process gets the command name followed by writer i's arguments as one JSON text.
    platform::SpawnSpec spec{.program = invoke, .args = {w.command, w.args(i).dump()}};
    // HOME comes from `home_of(i)`. One test gives every writer the same home this way; the other
    // alternates between the link and the real path.
    spec.env = {{"HOME", home_of(i).string()}};
    // `spec` is captured by value, so each thread keeps its own copy after this loop iteration's
    // `spec` ends.
    running.push_back(std::async(std::launch::async, [spec] { return platform::run_captured(spec); }));
  }
  std::vector<Answer> answers;
  // Answers are collected in start order, so `answers[i]` belongs to writer i. A process that
  // could not be run counts as not saved, with an empty error.
  for (auto& r : running) {
    auto captured = r.get();
    EXPECT_TRUE(captured.has_value());
    Answer a;
    if (captured) {
      a.saved = captured->status.success();
      a.error = captured->err;
    }
    answers.push_back(a);
  }
  return answers;
}

// A file's bytes, or none.
std::optional<std::string> contents(const fs::path& file) {
  // A missing file gives nullopt, so a refused write that created a file where there was none
  // shows up as a change.
  if (!fs::exists(file)) return std::nullopt;
  return testing::read_text(file);
}

class DocumentWriters : public ::testing::Test {
 protected:
  // With something listening on 18789, scheduled tasks would not go to jobs.json, so the test
  // stops here. `m_lock` is constructed before SetUp runs, so the port stays held for the whole
  // test.
  void SetUp() override {
    ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value())
        << "port 18789 is taken by a program these tests did not start";
  }
  testing::PortLock m_lock;
};

TEST_F(DocumentWriters, AWriteWhoseLockCannotBeMadeIsRefusedAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& home)> breaks;
    // Only the read-only case depends on file modes; in the other two cases, a file where a
    // directory belongs blocks every user.
    bool by_mode = false;  // root (or a user namespace's owner) writes there all the same
  };
  const Case cases[] = {
      {"~/.tarnwick is a file", [](const fs::path& h) { testing::write_text(h / ".tarnwick", "x"); }},
      {"~/.tarnwick/locks is a file", [](const fs::path& h) { testing::write_text(h / ".tarnwick/locks", "x"); }},
      {"~/.tarnwick is read-only",
       [](const fs::path& h) {
         fs::create_directory(h / ".tarnwick");
         // 0500 gives the owner read and search but no write, so nothing can be created under
         // ~/.tarnwick.
         fs::permissions(h / ".tarnwick", fs::perms(0500));
       },
       true},
  };
  for (const auto& c : cases) {
    for (const auto& w : k_writes) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.command);
      testing::ScratchHome home;
      // What was there before: an env file, a configuration and a jobs file.
      const auto env = home.agent_home() / "env";
      const auto config = home.agent_home() / "openclaw.json";
      const auto jobs = home.agent_home() / "cron/jobs.json";
      // All three documents are seeded, so "changed nothing" is checked against real contents.
      testing::write_text(env, "export SEED=\"1\"");
      testing::write_text(config, R"({"models": {"providers": {}}})");
      testing::write_text(jobs, R"({"version":1,"jobs":[]})");
      c.breaks(home.path());
      // access() tests the actual right to write. If this user can still write there, the case
      // proves nothing; the break skips its remaining writes.
      if (c.by_mode && ::access((home.path() / ".tarnwick").c_str(), W_OK) == 0) {
        std::printf("[ SKIPPED  ] %s: the mode does not keep this user out\n", c.what);
        break;
      }
      const auto before = std::vector{contents(env), contents(config), contents(jobs)};
      const auto answers = write_at_once(w, [&](int) { return home.path(); });
      for (const auto& a : answers) {
        EXPECT_FALSE(a.saved) << "a write went on without its lock";
        // Each refusal must name the lock directory under this home.
        EXPECT_NE(a.error.find("无法加锁 " + home.path().string() + "/.tarnwick/locks/"), std::string::npos) << a.error;
      }
      EXPECT_EQ((std::vector{contents(env), contents(config), contents(jobs)}), before);
      std::error_code ignored;
      // Gives the owner full rights again before the scratch home ends with this iteration; errors
      // are ignored.
      fs::permissions(home.path() / ".tarnwick", fs::perms::owner_all, ignored);
    }
  }
}

TEST_F(DocumentWriters, WritersThroughALinkedHomeAndTheRealOneLoseNothing) {
  for (const auto& w : k_writes) {
    SCOPED_TRACE(w.command);
    testing::ScratchHome scratch;
    const auto real = scratch.path() / "real";
    const auto linked = scratch.path() / "linked";
    fs::create_directory(real);
    fs::create_directory_symlink(real, linked);
    // Half the writers name the home by its link, half by its real path.
    const auto answers = write_at_once(w, [&](int i) { return i % 2 == 0 ? linked : real; });
    // The documents are read through the real path, where the writes of both groups land.
    const auto stored = w.stored(real);
    std::set<std::string> lost;
    for (int i = 0; i < k_writers; ++i) {
      EXPECT_TRUE(answers[i].saved) << answers[i].error;
      // Only writes answered as saved can be lost; the ones not saved are already reported on the
      // line above.
      if (answers[i].saved && !stored.contains(w.name(i))) lost.insert(w.name(i));
    }
    // `*lost.begin()` is evaluated only when the expectation fails, which is when `lost` has an
    // entry.
    EXPECT_TRUE(lost.empty()) << lost.size() << " writes answered as saved are lost, e.g. " << *lost.begin();
  }
}

}  // namespace
}  // namespace tarnwick
