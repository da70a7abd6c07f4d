#ifndef FXQ_QUOTES_INTERNAL_REPLY_HEADER_H_
#define FXQ_QUOTES_INTERNAL_REPLY_HEADER_H_

// Reads a reply's header lines as the HTTP library hands them over (one line each, line end
// included) and decides once what the reply is: its status, where it redirects, whether its body
// is gzip, and what ends the body. Whatever the library could read another way (a malformed
// status line, a blank before a colon, a length that is not one plain number, lengths that
// disagree, a body length given two ways, a folded framing field, a transfer coding other than
// chunked) makes the reply unreadable instead, so that the
// library's framing and this reading never differ.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fxq::quotes::internal {

// What ends the final reply's body.
enum class Framing {
  kNone,     // no body: 204, 304
  kLength,   // Content-Length
  kChunked,  // Transfer-Encoding: chunked
  kClose,    // the end of the connection
};

struct ReplyHead {
  long status = 0;
  std::optional<std::string> location;  // the first Location field, trimmed; folds joined
  bool gzip = false;                    // Content-Encoding is exactly one coding, gzip
  Framing framing = Framing::kClose;
  std::uint64_t length = 0;  // for kLength
};

class ReplyHeaderReader {
 public:
  // Longest header line, and most header bytes in all (interim replies and trailers included); both
  // well under what the HTTP library holds, so this reader is the one that refuses.
  static constexpr std::size_t kMaxLine = 16 * 1024;
  static constexpr std::size_t kMaxHeader = 64 * 1024;

  enum class Step {
    kMore,        // a line of a header still being read
    kInterimEnd,  // a 1xx reply ended; another header follows
    kFinalEnd,    // the final reply's header ended: head() is complete
    kRefused,     // the reply cannot be read one way only: error() says why
  };

  // One line, with its LF (and CR). Lines after kFinalEnd or kRefused are not examined again.
  Step Take(std::string_view line);

  // A trailer field line, after kFinalEnd: the HTTP library keeps every one, so they count
  // against the same limits as the header. kRefused once over them, else kMore.
  Step TakeTrailer(std::string_view line);

  const ReplyHead& head() const { return head_; }
  const std::string& error() const { return error_; }
  bool done() const { return done_; }
  // The refusal is about the body's length (Content-Length, Transfer-Encoding): the header was
  // read, its body cannot be.
  bool body_unreadable() const { return body_unreadable_; }

 private:
  bool Count(std::size_t line_size);  // false, with the error, once over a limit
  Step Refuse(std::string text);
  Step TakeStatusLine(std::string_view line);
  Step EndOfBlock();
  bool TakeField();  // the field held in name_/value_, folds joined; false when refused

  ReplyHead head_;
  std::string error_;
  bool done_ = false;
  bool body_unreadable_ = false;
  bool expect_status_ = true;
  std::size_t header_bytes_ = 0;
  // The field being read: its lines may continue on folded lines.
  std::string name_;
  std::string value_;
  bool have_field_ = false;
  bool folded_ = false;  // the field went on over a folded line
  // Framing fields of the current block.
  std::optional<std::uint64_t> length_;
  std::string transfer_coding_;  // the Transfer-Encoding values joined by commas
  bool has_transfer_coding_ = false;
  bool encoding_seen_ = false;
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_REPLY_HEADER_H_
