#ifndef FXQ_BASE_WRITER_H_
#define FXQ_BASE_WRITER_H_

// Where output goes. Each Write call hands over one piece (a whole line from a renderer),
// so an implementation that forwards every call in one system write keeps lines whole even
// when several processes share the output.

#include <string>
#include <string_view>

namespace fxq {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view text) = 0;
};

// Collects everything written in memory.
class StringWriter final : public Writer {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// Writes straight to a file descriptor, one write(2) per call (repeated only for what a short
// write left over). Errors are dropped: a closed pipe must not stop the program's other output.
class FdWriter final : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  void Write(std::string_view text) override;

 private:
  int fd_;
};

}  // namespace fxq

#endif  // FXQ_BASE_WRITER_H_
