#ifndef FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_
#define FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_

// Inflates a gzip stream of one or more members in bounded steps, so that the caller can check
// its time and size limits between steps however much one input piece expands.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/handles.h"
#include "base/result.h"

namespace fxq::quotes::internal {

class GzipDecoder {
 public:
  // Output of one inflate call at most.
  static constexpr std::size_t kStep = 16 * 1024;

  // Takes one piece of output; a fault stops decoding.
  using Sink = std::function<Status(std::string_view piece)>;

  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next input bytes, handing the output to `sink` in pieces of at most kStep bytes.
  // Ok when all input was used, else the sink's fault or the stream's.
  Status Feed(std::string_view input, const Sink& sink);

  // Called when the input has ended: ok when it ended at a member boundary (or was empty), else
  // the fault of a stream cut short.
  Status Finish() const;

 private:
  std::unique_ptr<InflateStream> stream_;
  std::unique_ptr<char[]> out_;
  bool in_member_ = false;  // some bytes of a member have been read, not yet its trailer
  bool failed_ = false;
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_
