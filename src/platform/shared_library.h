#pragma once
// A shared library loaded when it is first needed rather than at start: for a
// library whose own dependencies cost the program's start far more than its
// rare use is worth. A loaded library stays loaded for the program's life.
#include <expected>
#include <string>

namespace tarnwick::platform {

class SharedLibrary {
 public:
  // Finds `name` (a soname such as "libcurl.so.4") as the dynamic linker
  // would; the error names the library and the linker's reason.
  static std::expected<SharedLibrary, std::string> open(const std::string& name);

  // The address of `symbol` in it; the error names the symbol.
  std::expected<void*, std::string> symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle, std::string name) : m_handle(handle), m_name(std::move(name)) {}
  void* m_handle;
  std::string m_name;
};

}  // namespace tarnwick::platform
