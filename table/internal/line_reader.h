#ifndef FXQ_TABLE_INTERNAL_LINE_READER_H_
#define FXQ_TABLE_INTERNAL_LINE_READER_H_

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/unique_fd.h"

namespace fxq::table::internal {

enum class LineRead { kLine, kEnd, kTooLong };

// Reads a regular file line by line, holding at most one line. Opening does not block (a FIFO
// without writer would), and a FIFO or a device is left without a single read: both can feed
// the reader for ever.
class LineReader {
 public:
  // A line longer than `max_line` bytes ends the reading.
  LineReader(const std::filesystem::path& file, size_t max_line);

  // Whether the file could be opened as a regular file.
  bool ok() const { return ok_; }

  // The next line into `line`, without its "\n"; a last line without "\n" counts too. A read
  // error ends the file like its end does.
  LineRead next(std::string& line);

 private:
  UniqueFd in_;
  size_t maxLine_;
  bool ok_ = false;
  bool eof_ = false;
  std::string buf_;  // the unread rest of the last chunks: at most one line and one chunk
  size_t pos_ = 0;
};

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_LINE_READER_H_
