#pragma once
#include <map>
#include <string>
#include <string_view>

#include "dispatch/command.h"

namespace tarnwick {

// The handlers by exact name. Each subsystem registers its own commands; a name
// that is not one of the known 86, or is registered twice, is a programming error.
class CommandTable {
 public:
  void add(std::string_view name, SyncHandler handler);
  void add_async(std::string_view name, AsyncHandler handler);

  const AsyncHandler* find(std::string_view name) const;
  std::size_t size() const { return m_handlers.size(); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, AsyncHandler, std::less<>> m_handlers;
};

// Every subsystem's registration, in one place.
void register_all_commands(CommandTable& table);

}  // namespace tarnwick
