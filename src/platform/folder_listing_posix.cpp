/*
 * Lists a folder's regular files with readdir, falling back to stat for entries whose type is
 * unreported or that are links, so a link counts by its target.
 */
#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tarnwick::platform {

std::expected<std::vector<std::string>, SysError> list_regular_files(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(sys_error(errno));
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool regular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      regular = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(name);
  }
  ::closedir(dir);
  // readdir returns names in no set order; sorting makes the result stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarnwick::platform
