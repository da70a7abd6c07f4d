/*
 * Sends text to a descriptor, resuming after the bytes each write(2) accepted.
 */
#include "base/writer.h"

#include <unistd.h>

#include <cerrno>

namespace fxq {

void FdWriter::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      // Interrupted before any byte was written, so retrying the same text duplicates nothing.
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace fxq
