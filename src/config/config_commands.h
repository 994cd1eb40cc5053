#pragma once
#include <expected>
#include <string>

#include "config/document.h"
#include "dispatch/command_table.h"

namespace tarnwick::config {

// The body of the command `get_config`: the whole configuration document, with
// its "[获取配置]" log lines. The cost summary reads the model prices through it.
std::expected<Document, std::string> get_config();

// The agent configuration commands.
void register_config_commands(dispatch::CommandTable& table);

}  // namespace tarnwick::config
