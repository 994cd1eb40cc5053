/*
 * Tests the command list, the table's registration rules and the dispatcher's answers: unknown
 * names, argument decoding failures, bytes payloads, throwing handlers of every kind, many
 * concurrent calls, early return and the responder's one-answer rule. Most cases go through
 * invoke_sync and compare the reply. The bytes and timing tests call dispatch_command directly,
 * with a promise as the sink.
 */
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "dispatch/command_names.h"
#include "support/invoke.h"
#include "util/try.h"

namespace tarnwick::dispatch {
namespace {

using testing::invoke_sync;
using testing::NullSink;

// Each name must be unique and made only of lower-case letters joined by single inner underscores.
// The final size check restates uniqueness as a count.
TEST(CommandNames, ListsEachNameOnce) {
  std::set<std::string_view> seen;
  for (const auto& c : command_names()) {
    EXPECT_TRUE(seen.insert(c.name).second) << c.name;
    // Written as the page sends it: lower-case words joined by single underscores.
    const bool words =
        !c.name.empty() && c.name.front() != '_' && c.name.back() != '_' &&
        c.name.find("__") == std::string_view::npos &&
        std::all_of(c.name.begin(), c.name.end(), [](char ch) { return (ch >= 'a' && ch <= 'z') || ch == '_'; });
    EXPECT_TRUE(words) << c.name;
  }
  EXPECT_EQ(seen.size(), command_names().size());
}

// The second get_logs throws because the first is already in. check_skill_update throws through
// insert's list check, so it is a name off the command list.
TEST(CommandTable, RefusesUnknownAndDuplicateNames) {
  CommandTable table;
  table.add("get_logs", [](const CommandRequest&) -> CommandReply { return Json(nullptr); });
  EXPECT_THROW(table.add("get_logs", [](const CommandRequest&) -> CommandReply { return Json(nullptr); }),
               std::logic_error);
  EXPECT_THROW(table.add("check_skill_update", [](const CommandRequest&) -> CommandReply { return Json(nullptr); }),
               std::logic_error);
}

// config may not take get_logs, which the list gives elsewhere. A refused add leaves no entry, and
// a good one records its area. The same name added again through a fresh Area over the same table
// is a duplicate.
TEST(CommandTable, EachAreaRegistersOnlyTheCommandsTheListGivesIt) {
  CommandTable table;
  const auto nothing = [](const CommandRequest&) -> CommandReply { return Json(nullptr); };
  auto config = table.area("config");
  EXPECT_THROW(config.add("get_logs", nothing), std::logic_error);  // a gateway command
  EXPECT_THROW(config.add("get_installed_skills", nothing), std::logic_error);
  EXPECT_EQ(table.find("get_logs"), nullptr);  // a refused command is not registered
  config.add("get_config", nothing);
  EXPECT_EQ(table.registered_area("get_config"), "config");
  EXPECT_THROW(table.area("config").add("get_config", nothing), std::logic_error);
}

// A table with one command that echoes its decoded `lines` argument.
Dispatcher make_echo_dispatcher(NullSink& sink) {
  CommandTable table;
  table.add("get_logs", [](const CommandRequest& call) -> CommandReply {
    // TW_TRY returns the decoding failure as the reply. An absent or null `lines` becomes the text
    // "default".
    TW_TRY(lines, optional_arg<std::uint32_t>(call, "lines"));
    return lines ? Json(*lines) : Json("default");
  });
  table.add("import_config", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(path, arg<std::string>(call, "path"));
    return Json(path);
  });
  table.add("get_cost_analytics", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(period, arg<std::string>(call, "period"));
    TW_TRY(days, arg<std::uint32_t>(call, "days"));
    return Json(period + std::to_string(days));
  });
  // Throws from the body, so the dispatcher's catch has to answer for it.
  table.add("stop_service", [](const CommandRequest&) -> CommandReply { throw std::runtime_error("boom"); });
  // Four workers. The Dispatcher is returned as a prvalue, so its deleted copy is never needed.
  return Dispatcher(std::move(table), sink, 4);
}

TEST(Dispatcher, AnswersUnknownNamesWithTheNameAsSent) {
  NullSink sink;
  auto d = make_echo_dispatcher(sink);
  // Near misses by case, by a trailing space and by a shorter name, an unregistered name and the
  // empty name all miss the exact lookup. The expected text shows quoted_value leaving each of
  // them as sent.
  for (std::string name : {"Get_logs", "get_logs ", "get_log", "toggle_skill_enabled", "", "plugin:dialog|open"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(invoke_sync(d, name), CommandReply(std::unexpected("Command " + name + " not found")));
  }
}

TEST(Dispatcher, DecodesArgumentsWithTheFixedTexts) {
  NullSink sink;
  auto d = make_echo_dispatcher(sink);
  struct Case {
    std::string name;
    Json args;
    CommandReply want;
  };
  const auto fail = [](std::string text) { return CommandReply(std::unexpected(std::move(text))); };
  // Null counts as absent for an optional argument, and extra keys are ignored. -1 and 4294967296
  // (one past the u32 maximum) fail as values, while a string or 1.5 fail as types. An array of
  // arguments has no keys at all.
  const Case cases[] = {
      {"get_logs", Json::object(), Json("default")},
      {"get_logs", {{"lines", nullptr}}, Json("default")},
      {"get_logs", {{"lines", 20}, {"extra", true}}, Json(20)},
      {"get_logs",
       {{"lines", -1}},
       fail("invalid args `lines` for command `get_logs`: invalid value: integer `-1`, expected u32")},
      {"get_logs",
       {{"lines", "20"}},
       fail("invalid args `lines` for command `get_logs`: invalid type: string \"20\", expected u32")},
      {"get_logs",
       {{"lines", 1.5}},
       fail("invalid args `lines` for command `get_logs`: invalid type: floating point `1.5`, expected u32")},
      {"get_logs",
       {{"lines", 4294967296LL}},
       fail("invalid args `lines` for command `get_logs`: invalid value: integer `4294967296`, expected u32")},
      {"import_config", Json::object(),
       fail("invalid args `path` for command `import_config`: command import_config missing required key path")},
      {"import_config", Json::array(),
       fail("invalid args `path` for command `import_config`: command import_config missing required key path")},
      {"import_config",
       {{"path", nullptr}},
       fail("invalid args `path` for command `import_config`: invalid type: null, expected a string")},
      // The first failing argument in parameter order is the one reported.
      {"get_cost_analytics",
       {{"days", "x"}},
       fail("invalid args `period` for command `get_cost_analytics`: command get_cost_analytics missing "
            "required key period")},
      {"get_cost_analytics", {{"period", "day"}, {"days", 7}}, Json("day7")},
  };
  for (const auto& c : cases) {
    // The args dump in the trace tells apart cases that share a command name.
    SCOPED_TRACE(c.name + " " + c.args.dump());
    EXPECT_EQ(invoke_sync(d, c.name, c.args), c.want);
  }
}

// Raw bytes in place of the arguments object: each command refuses them at
// its first argument, required or optional; one that takes none runs.
TEST(Dispatcher, ABytesPayloadIsRefusedAtTheFirstArgument) {
  NullSink sink;
  auto d = make_echo_dispatcher(sink);
  const auto fail = [](std::string text) { return CommandReply(std::unexpected(std::move(text))); };
  struct Case {
    std::string name;
    CommandReply want;
  };
  // Each refusal names the command's first parameter, whether required (path, period) or optional
  // (lines).
  const Case cases[] = {
      {"import_config", fail("invalid args `path` for command `import_config`: command import_config expected a "
                             "value for key path but the IPC call used a bytes payload")},
      {"get_logs", fail("invalid args `lines` for command `get_logs`: command get_logs expected a value for key "
                        "lines but the IPC call used a bytes payload")},
      {"get_cost_analytics", fail("invalid args `period` for command `get_cost_analytics`: command "
                                  "get_cost_analytics expected a value for key period but the IPC call used a "
                                  "bytes payload")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<CommandReply> answer;
    // Empty args go with Payload::bytes, as the header states for a bytes call.
    ASSERT_TRUE(d.dispatch_command(
        c.name, Json::object(), [&](CommandReply r) { answer.set_value(std::move(r)); }, Payload::bytes));
    EXPECT_EQ(answer.get_future().get(), c.want);
  }
  // A command that reads no argument never meets the payload and answers normally.
  CommandTable table;
  table.add("get_app_version", [](const CommandRequest&) -> CommandReply { return Json("1.0.2"); });
  Dispatcher plain(std::move(table), sink, 1);
  std::promise<CommandReply> answer;
  ASSERT_TRUE(plain.dispatch_command(
      "get_app_version", Json::object(), [&](CommandReply r) { answer.set_value(std::move(r)); }, Payload::bytes));
  EXPECT_EQ(answer.get_future().get(), CommandReply(Json("1.0.2")));
}

TEST(Dispatcher, AHandlerThatThrowsStillAnswersOnce) {
  NullSink sink;
  auto d = make_echo_dispatcher(sink);
  // The runtime_error's message reaches the answer; the test checks only that it appears.
  const CommandReply r = invoke_sync(d, "stop_service");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("boom"), std::string::npos);
}

// Throws only after a suspension, so the exception leaves a coroutine that has already started. 42
// is not a std::exception.
AwaitedReply throw_after_a_pause(bool standard) {
  co_await pause(std::chrono::milliseconds(1));
  if (standard) throw std::runtime_error("late boom");
  throw 42;
}

TEST(Dispatcher, EveryWayOfThrowingGetsTheOneInternalErrorAnswer) {
  NullSink sink;
  CommandTable table;
  // A thrown int gives the text without the ": what" part.
  table.add("get_logs", [](const CommandRequest&) -> CommandReply { throw 7; });
  auto area = table.area("gateway");
  add_awaited(area, "stop_service", [](const CommandRequest&) { return throw_after_a_pause(true); });
  add_awaited(area, "start_service", [](const CommandRequest&) { return throw_after_a_pause(false); });
  // Throws from the handler call itself, before any coroutine exists.
  add_awaited(area, "restart_service", [](const CommandRequest&) -> AwaitedReply { throw std::logic_error("before"); });
  // The JSON library's own tag is no help to a user.
  area.add("get_service_status",
           [](const CommandRequest&) -> CommandReply { return Json(Json(5).get<std::string>()); });
  add_awaited(area, "clear_logs", [](CommandRequest call) -> AwaitedReply {
    co_await pause(std::chrono::milliseconds(1));
    co_return Json(call.args.value("n", 0) + 1);  // the coroutine owns its call
  });
  Dispatcher d(std::move(table), sink, 2);
  const auto fail = [](std::string text) { return CommandReply(std::unexpected(std::move(text))); };
  // A std::exception adds ": " and its message, while anything else stops at the command name. The
  // JSON error arrives without its library tag.
  EXPECT_EQ(invoke_sync(d, "get_logs"), fail("命令 get_logs 内部错误"));
  EXPECT_EQ(invoke_sync(d, "stop_service"), fail("命令 stop_service 内部错误: late boom"));
  EXPECT_EQ(invoke_sync(d, "start_service"), fail("命令 start_service 内部错误"));
  EXPECT_EQ(invoke_sync(d, "restart_service"), fail("命令 restart_service 内部错误: before"));
  EXPECT_EQ(invoke_sync(d, "get_service_status"),
            fail("命令 get_service_status 内部错误: type must be string, but is number"));
  // 41 plus one shows the coroutine still reading its own args after the pause.
  EXPECT_EQ(invoke_sync(d, "clear_logs", {{"n", 41}}), CommandReply(Json(42)));
}

TEST(Dispatcher, ManyCallsAtOnceAreEachAnsweredExactlyOnce) {
  NullSink sink;
  auto d = make_echo_dispatcher(sink);
  // Eight callers split 2000 indices by stride 8, so each index is invoked once. Each index's
  // counter must end at exactly one matching answer.
  constexpr int k_calls = 2000;
  std::vector<std::atomic<int>> answers(k_calls);
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t) {
    callers.emplace_back([&, t] {
      for (int i = t; i < k_calls; i += 8) {
        d.invoke("get_logs", {{"lines", i}}, [&answers, i](CommandReply r) {
          if (r && *r == Json(i)) answers[static_cast<std::size_t>(i)]++;
        });
      }
    });
  }
  for (auto& c : callers) c.join();
  // Waits for the pool so that every answer has arrived before counting.
  d.join();
  for (int i = 0; i < k_calls; ++i) ASSERT_EQ(answers[static_cast<std::size_t>(i)].load(), 1) << i;
}

TEST(Dispatcher, DispatchReturnsBeforeTheCommandRuns) {
  NullSink sink;
  CommandTable table;
  // The handler blocks on this gate, so dispatch_command can only return if it does not run the
  // body itself.
  std::promise<void> release;
  auto gate = release.get_future().share();
  table.add("get_logs", [gate](const CommandRequest&) -> CommandReply {
    gate.wait();
    return Json(1);
  });
  Dispatcher d(std::move(table), sink, 2);
  std::promise<CommandReply> answer;
  EXPECT_TRUE(d.dispatch_command("get_logs", Json::object(), [&](CommandReply r) { answer.set_value(std::move(r)); }));
  release.set_value();  // had dispatch waited for the body, we would never get here
  EXPECT_EQ(answer.get_future().get(), CommandReply(Json(1)));
}

// resolve then reject: only the first reaches the sink. A Responder dropped without an answer
// still sends exactly one answer, a failure.
TEST(Responder, AnswersOnceAndRejectsWhenDroppedUnanswered) {
  std::vector<CommandReply> got;
  {
    Responder r([&](CommandReply x) { got.push_back(std::move(x)); });
    r.resolve(1);
    r.reject("late");
  }
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0], CommandReply(Json(1)));
  got.clear();
  {
    Responder r([&](CommandReply x) { got.push_back(std::move(x)); });
  }
  ASSERT_EQ(got.size(), 1U);
  EXPECT_FALSE(got[0].has_value());
}

}  // namespace
}  // namespace tarnwick::dispatch
