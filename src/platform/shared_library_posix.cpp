#include "platform/shared_library.h"

#include <dlfcn.h>
#include <fmt/format.h>

namespace tarnwick::platform {

namespace {

std::string linker_error() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

std::expected<SharedLibrary, std::string> SharedLibrary::open(const std::string& name) {
  // Symbols resolved now, so that a missing one is an error here, not a crash
  // at the first call; kept local, so nothing else binds to them.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return std::unexpected(fmt::format("cannot load {}: {}", name, linker_error()));
  }
  return SharedLibrary(handle, name);
}

std::expected<void*, std::string> SharedLibrary::symbol(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(m_handle, name);
  if (address == nullptr) {
    return std::unexpected(fmt::format("{} has no symbol {}: {}", m_name, name, linker_error()));
  }
  return address;
}

}  // namespace tarnwick::platform
