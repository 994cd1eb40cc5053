#include "app/registration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "dispatch/command_names.h"
#include "dispatch/dispatcher.h"
#include "support/build_paths.h"
#include "support/invoke.h"

namespace tarnwick::app {

using dispatch::command_area;
using dispatch::command_names;
using dispatch::CommandTable;
using dispatch::is_known_command;

namespace {

// The table refuses a name off the list as it is added, so registering the
// program's commands is the check that they are all listed; the filled table
// still refuses one more. What the program then answers is checked from
// outside: a name off the list, or a listed one spelt otherwise, is not found,
// whatever the lookup does.
TEST(Registration, ProgramRegistersOnlyListedNames) {
  CommandTable table;
  register_all_commands(table);  // throws on a name off the list or registered twice
  EXPECT_THROW(
      table.add("check_skill_update", [](const dispatch::CommandRequest&) { return dispatch::CommandReply(); }),
      std::logic_error);
  testing::AppDispatcher call;
  for (const std::string name : {"check_skill_update", "Get_Config", "get_config ", "get_conf", "get_config_x", ""}) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(is_known_command(name));
    const dispatch::CommandReply r = call(name);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), dispatch::not_found_text(name));
  }
}

// The command list is the count: the program registers each listed command and
// no other.
TEST(Registration, ProgramRegistersEveryListedCommand) {
  CommandTable program;
  register_all_commands(program);
  for (const auto& c : command_names()) EXPECT_NE(program.find(c.name), nullptr) << c.name;
  EXPECT_EQ(program.size(), command_names().size());
}

// The program registers every command through the area that owns it, and each
// area is the folder that holds its commands.
TEST(Registration, EachCommandComesFromTheAreaTheListGivesIt) {
  CommandTable program;
  register_all_commands(program);
  ASSERT_GT(program.size(), 0U);
  for (const auto& name : program.names()) {
    EXPECT_EQ(program.registered_area(name), command_area(name).value_or("?")) << name;
  }
  const std::filesystem::path src = std::filesystem::path(TARNWICK_BUILD_SOURCE_DIR) / "src";
  for (const auto& c : command_names()) {
    EXPECT_TRUE(std::filesystem::is_directory(src / c.area)) << c.name << ": " << c.area;
  }
}

}  // namespace
}  // namespace tarnwick::app
