/*
 * Gives each file one process-wide recursive mutex, held in a static map keyed by the normalised
 * absolute path, so "a/../f" and "f" share one lock. Entries are never erased, so the mutex handed
 * out stays valid.
 */
#include "shell/file_lock.h"

#include <filesystem>
#include <map>
#include <memory>

namespace tarnwick {
namespace {

std::string lock_key(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute, its raw text is the key.
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

std::unique_lock<std::recursive_mutex> lock_file(const std::string& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> registry;
  std::recursive_mutex* m = nullptr;
  {
    std::lock_guard guard(registry_mutex);
    auto& slot = registry[lock_key(path)];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    m = slot.get();
  }
  return std::unique_lock(*m);
}

}  // namespace tarnwick
