#ifndef FXQ_BASE_UNIQUE_FD_H_
#define FXQ_BASE_UNIQUE_FD_H_

// An owned file descriptor, closed when its owner goes away, so that no early return leaks one.
// Standard library and POSIX only; the owners of library handles are in base/handles.h.

#include <unistd.h>

#include <utility>

namespace fxq {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes what it held and takes `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace fxq

#endif  // FXQ_BASE_UNIQUE_FD_H_
