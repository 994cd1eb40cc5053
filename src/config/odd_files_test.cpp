// The commands over files that are not what they seem: FIFOs, devices, huge
// files, links and paths holding NUL. Each answers within a second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/deadline.h"
#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::config {

using dispatch::CommandReply;

namespace {

using testing::AppDispatcher;
using testing::make_fifo;
using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

// Gives each test a fresh scratch home and command dispatcher, and routes every command through
// call, which bounds it to one second.
class OddFiles : public ::testing::Test {
 protected:
  // The command's reply, within a second.
  CommandReply call(const std::string& name, Json args = Json::object()) {
    // Name and arguments are captured by copy, so the lambda holds its own values rather than
    // references to the caller's.
    auto r = testing::within_a_second<CommandReply>([&, name, args] { return m_invoke(name, args); });
    // A command that does not answer in time becomes the error "hung", so the case fails on its
    // message instead of blocking the run.
    return r ? *r : CommandReply(std::unexpected(std::string("hung")));
  }
  std::filesystem::path agent() const { return m_home.agent_home(); }

  ScratchHome m_home;
  AppDispatcher m_invoke;
};

TEST_F(OddFiles, DocumentsThatAreNotRegularFilesAreRefusedNamingThePath) {
  // The comma expression creates the logs folder first and then yields the document path; opening
  // any of these FIFOs blocks until another end opens, so a command that opened one would hang.
  make_fifo((std::filesystem::create_directories(agent() / "logs"), agent() / "openclaw.json"));
  make_fifo(agent() / "env");
  make_fifo(agent() / "logs/gateway.log");
  const std::string config = (agent() / "openclaw.json").string();
  const std::string env = (agent() / "env").string();
  struct Case {
    const char* command;
    Json args;
    std::string error_names;  // empty: the command answers
  };
  // Cases with an empty error_names must answer despite the FIFOs in place; each other case must
  // be refused with an error naming the FIFO it met.
  const Case cases[] = {
      {"get_config", Json::object(), config},
      {"save_config", {{"config", {{"a", 1}}}}, config},
      {"add_available_model", {{"modelId", "p/m"}}, config},
      {"get_or_create_gateway_token", Json::object(), config},
      {"export_config", {{"path", (m_home.path() / "out.json").string()}}, config},
      {"get_env_value", {{"key", "K"}}, ""},
      {"save_env_value", {{"key", "K"}, {"value", "v"}}, env},
      {"get_logs", Json::object(), ""},
      {"get_recent_logs", Json::object(), ""},
      {"clear_logs", Json::object(), (agent() / "logs/gateway.log").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto r = call(c.command, c.args);
    if (c.error_names.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      // The path and reason may appear anywhere in the error, so a command's own prefix before
      // them is allowed.
      EXPECT_NE(r.error().find(c.error_names + ": not a regular file"), std::string::npos) << r.error();
    }
  }
  // After all commands, openclaw.json is still the FIFO, so none replaced it, and the refused
  // export created no out.json.
  EXPECT_EQ(std::filesystem::status(config).type(), std::filesystem::file_type::fifo);
  EXPECT_FALSE(std::filesystem::exists(m_home.path() / "out.json"));
}

TEST_F(OddFiles, ImportsFromPipesDevicesAndHugeFilesAreRefused) {
  const auto fifo = m_home.path() / "pipe.json";
  make_fifo(fifo);
  const auto huge = m_home.path() / "huge.json";
  write_text(huge, "");
  // resize_file grows the empty file to one byte past the read limit without writing any contents.
  std::filesystem::resize_file(huge, platform::k_max_read_size + 1);
  for (const std::string& source :
       {fifo.string(), std::string("/dev/zero"), std::string("/dev/urandom"), huge.string()}) {
    SCOPED_TRACE(source);
    const auto r = call("import_config", {{"path", source}});
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().starts_with("读取导入文件失败: " + source + ": ")) << r.error();
  }
  // openclaw.json linked to a device is refused as well.
  std::filesystem::create_directories(agent());
  std::filesystem::create_symlink("/dev/zero", agent() / "openclaw.json");
  const auto r = call("get_config");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("not a regular file"), std::string::npos) << r.error();
}

TEST_F(OddFiles, ExportWritesThroughLinksAndRefusesNulAndPipes) {
  // Saving first gives openclaw.json a known text, which every successful export below must
  // reproduce.
  ASSERT_TRUE(call("save_config", {{"config", {{"gateway", {{"mode", "local"}}}}}}).has_value());
  const std::string stored = read_text(agent() / "openclaw.json");

  const auto target = m_home.path() / "backups/real.json";
  write_text(target, "old");
  const auto link = m_home.path() / "export.json";
  std::filesystem::create_symlink(target, link);
  // Exporting to the link writes the link's target with the stored text and leaves the link itself
  // in place.
  ASSERT_TRUE(call("export_config", {{"path", link.string()}}).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_text(target), stored);

  const auto fifo = m_home.path() / "pipe";
  make_fifo(fifo);
  const auto to_fifo = call("export_config", {{"path", fifo.string()}});
  ASSERT_FALSE(to_fifo.has_value());
  EXPECT_EQ(to_fifo.error(), "写入目标文件失败: " + fifo.string() +
                                 ": not a regular file (a FIFO, device or socket is not read or written)");

  const std::string cut = (m_home.path() / "cut.json").string();
  // The path holds a NUL before ".txt"; the refusal must also create nothing at the part before
  // it, cut.json.
  const auto with_nul = call("export_config", {{"path", cut + std::string(1, '\0') + ".txt"}});
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error(), "写入目标文件失败: nul byte found in provided data");
  EXPECT_FALSE(std::filesystem::exists(cut));

  // A legal name as long as a file system allows.
  const auto long_name = m_home.path() / std::string(250, 'x');
  ASSERT_TRUE(call("export_config", {{"path", long_name.string()}}).has_value());
  EXPECT_EQ(read_text(long_name), stored);
}

TEST(DeveloperTool, PrintsInvalidUtf8AsTheReplacementCharacter) {
  ScratchHome home;
  const char* invoke = std::getenv("TARNWICK_INVOKE");
  ASSERT_NE(invoke, nullptr);
  // The byte 0xFF is no valid UTF-8, so the "not found" message must show it as U+FFFD, the bytes
  // EF BF BD.
  const auto r = platform::run_captured({.program = invoke, .args = {"get_\xff"}});
  ASSERT_TRUE(r.has_value());
  // The tool must exit with code 1, not end by a signal.
  EXPECT_FALSE(r->status.signal.has_value()) << *r->status.signal;
  EXPECT_EQ(r->status.code, 1);
  EXPECT_NE(r->err.find("\"Command get_\xEF\xBF\xBD not found\""), std::string::npos) << r->err;

  // A HOME holding the byte, shown in an error naming the document.
  const auto odd_home = home.path() / "h\xff";
  std::filesystem::create_directories(odd_home / ".openclaw");
  make_fifo(odd_home / ".openclaw/openclaw.json");
  // HOME is overridden only for this run, so the document path, and the error naming it, carry the
  // invalid byte.
  const auto named =
      platform::run_captured({.program = invoke, .args = {"get_config"}, .env = {{"HOME", odd_home.string()}}});
  ASSERT_TRUE(named.has_value());
  EXPECT_FALSE(named->status.signal.has_value());
  EXPECT_EQ(named->status.code, 1);
  EXPECT_NE(named->err.find("/h\xEF\xBF\xBD/.openclaw/openclaw.json: not a regular file"), std::string::npos)
      << named->err;
}

}  // namespace
}  // namespace tarnwick::config
