#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "config/document.h"
#include "dispatch/command.h"
#include "dispatch/command_table.h"

namespace tarnwick::config {

// The body of the command `get_config`: the whole configuration document, with
// its "[获取配置]" log lines. The cost summary reads the model prices through it.
std::expected<Document, std::string> get_config();

// The agent configuration commands.
void register_config_commands(dispatch::CommandTable& table);

// Registers a command whose body changes openclaw.json through code that
// locks the document for itself: the lock is awaited first, so that the
// command waits for a validated edit (which holds the lock across the
// validator's run) without holding a worker; the body then takes the same
// lock again on its thread.
void add_under_config_lock(dispatch::CommandTable::Area& area, std::string_view name,
                           dispatch::CommandReply (*body)(const dispatch::CommandRequest&));

}  // namespace tarnwick::config
