/*
 * Hands out a file's lines from a buffer refilled in chunks, refusing files that are not regular
 * and lines over a given length.
 */
#include "table/internal/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fxq::table::internal {

LineReader::LineReader(const std::filesystem::path& file, size_t max_line)
    : in_{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)}, maxLine_(max_line) {
  struct stat st {};
  // A failed open or fstat leaves ok_ false too.
  ok_ = in_.valid() && ::fstat(in_.get(), &st) == 0 && S_ISREG(st.st_mode);
}

LineRead LineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    const size_t nl = buf_.find('\n', pos_);
    const size_t end = nl == std::string::npos ? buf_.size() : nl;
    // Checked before each further read, which keeps an endless line from growing the buffer
    // without limit.
    if (end - pos_ > maxLine_) return LineRead::kTooLong;
    if (nl != std::string::npos || eof_) {
      if (pos_ == buf_.size() && eof_) return LineRead::kEnd;
      line.assign(buf_, pos_, end - pos_);
      pos_ = nl == std::string::npos ? buf_.size() : nl + 1;
      return LineRead::kLine;
    }
    // Positions in buf_ shift here, so the search restarts from the front.
    buf_.erase(0, pos_);
    pos_ = 0;
    char chunk[8192];
    const ssize_t n = ::read(in_.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      eof_ = true;
    } else {
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
}

}  // namespace fxq::table::internal
