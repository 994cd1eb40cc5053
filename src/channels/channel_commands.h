#pragma once
#include "dispatch/command_table.h"

namespace tarnwick::channels {

// The channel commands: the channel records, saving and clearing one, the
// Feishu channel plugin, the channel test and the login.
void register_channel_commands(dispatch::CommandTable& table);

// The channel test and the login (channel_check.cpp), registered with the others.
void register_channel_test_commands(dispatch::CommandTable::Area& area);

}  // namespace tarnwick::channels
