#ifndef FXQ_TESTS_TABLE_RECORDER_H_
#define FXQ_TESTS_TABLE_RECORDER_H_

// An output stream that keeps every write apart, to check that each line is one write.

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace fxq::table {

class WriteRecorder : public std::streambuf {
 public:
  const std::vector<std::string>& writes() const { return writes_; }
  std::string text() const {
    std::string all;
    for (const auto& w : writes_) all += w;
    return all;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writes_.emplace_back(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      writes_.emplace_back(1, traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

 private:
  std::vector<std::string> writes_;
};

// A stream over its own recorder.
struct RecordingStream {
  WriteRecorder rec;
  std::ostream out{&rec};
};

}  // namespace fxq::table

#endif  // FXQ_TESTS_TABLE_RECORDER_H_
