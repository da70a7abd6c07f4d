#ifndef FXQ_TESTS_TABLE_RECORDER_H_
#define FXQ_TESTS_TABLE_RECORDER_H_

// A writer that keeps every write apart, to check that each line is one write.

#include <string>
#include <string_view>
#include <vector>

#include "base/writer.h"

namespace fxq::table {

class WriteRecorder final : public Writer {
 public:
  void Write(std::string_view text) override { writes_.emplace_back(text); }
  const std::vector<std::string>& writes() const { return writes_; }
  std::string text() const {
    std::string all;
    for (const auto& w : writes_) all += w;
    return all;
  }

 private:
  std::vector<std::string> writes_;
};

// A writer over its own recorder.
struct RecordingStream {
  WriteRecorder rec;
  Writer& out{rec};
};

}  // namespace fxq::table

#endif  // FXQ_TESTS_TABLE_RECORDER_H_
