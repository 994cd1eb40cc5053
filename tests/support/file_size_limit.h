#pragma once
// A disk that fills up, for one process: while a FileSizeLimit lives, no file
// this process writes can grow past the limit, and a write beyond it fails
// (EFBIG) as it fails on a full disk, leaving what was written before.
#include <cstdint>

namespace tarnwick::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t m_old_soft;
};

}  // namespace tarnwick::testing
