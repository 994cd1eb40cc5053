#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command.h"

namespace tarnwick::dispatch {

// The handlers by exact name. Each subsystem registers its own commands through
// its area; a name off the command list, one registered twice, or one that the
// command list gives to another area is a programming error.
class CommandTable {
 public:
  // Registers the commands of one area (the folder that owns them, as the
  // command list names it: "gateway", "config", ...).
  class Area {
   public:
    void add(std::string_view name, SyncHandler handler);
    void add_async(std::string_view name, AsyncHandler handler);

   private:
    friend class CommandTable;
    Area(CommandTable& table, std::string_view area) : m_table(table), m_area(area) {}
    CommandTable& m_table;
    std::string m_area;
  };

  Area area(std::string_view area) { return Area(*this, area); }

  // Registers outside any area (tests and tools that build small tables).
  void add(std::string_view name, SyncHandler handler);
  void add_async(std::string_view name, AsyncHandler handler);

  const AsyncHandler* find(std::string_view name) const;
  // The area that registered the command; empty when it came without one.
  std::string_view registered_area(std::string_view name) const;
  std::size_t size() const { return m_handlers.size(); }
  std::vector<std::string> names() const;

 private:
  struct Entry {
    AsyncHandler handler;
    std::string area;
  };
  void insert(std::string_view name, std::string_view area, AsyncHandler handler);

  std::map<std::string, Entry, std::less<>> m_handlers;
};

}  // namespace tarnwick::dispatch
