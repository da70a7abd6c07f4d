#ifndef FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_
#define FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_

// Inflates a gzip stream of one or more members in bounded steps, so that the caller can check
// its time and size limits between steps however much one input piece expands.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fxq::quotes::internal {

class GzipDecoder {
 public:
  // Output of one inflate call at most.
  static constexpr std::size_t kStep = 16 * 1024;

  // Takes one piece of output; returns the fault that stops decoding, or nothing to go on.
  using Sink = std::function<std::optional<std::string>(std::string_view piece)>;

  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next input bytes, handing the output to `sink` in pieces of at most kStep bytes.
  // Returns nothing when all input was used, else the sink's fault or the stream's.
  [[nodiscard]] std::optional<std::string> Feed(std::string_view input, const Sink& sink);

  // Called when the input has ended: nothing when it ended at a member boundary (or was empty),
  // else the fault of a stream cut short.
  [[nodiscard]] std::optional<std::string> Finish() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<char[]> out_;
  bool in_member_ = false;  // some bytes of a member have been read, not yet its trailer
  bool failed_ = false;
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_GZIP_DECODER_H_
