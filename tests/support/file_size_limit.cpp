#include "support/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>

namespace tarnwick::testing {

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  // The signal the limit sends would end the process; ignored, the write
  // fails with EFBIG instead.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  m_old_soft = limit.rlim_cur;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = m_old_soft;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace tarnwick::testing
