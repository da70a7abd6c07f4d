#ifndef FXQ_QUOTES_INTERNAL_REPLY_READER_H_
#define FXQ_QUOTES_INTERNAL_REPLY_READER_H_

// Reading one reply through libcurl's callbacks: its header lines (one reading, checked against
// libcurl's framing), its body (inflated when it is gzip), under the time and size limits.

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quotes/internal/gzip_decoder.h"
#include "quotes/internal/reply_header.h"

namespace fxq::quotes::internal {

// The state of one attempt, filled by libcurl's callbacks. The callbacks catch everything: no
// exception may unwind through libcurl's C frames.
struct ReplyReader {
  CURL* handle = nullptr;
  std::chrono::steady_clock::time_point deadline;
  bool gzip_requested = false;  // the transport added Accept-Encoding: gzip
  std::string body;
  ReplyHeaderReader reader;           // the one reading of the header
  bool headers_done = false;          // the final reply's header has been read completely
  bool close_notify = false;          // the server ended TLS properly
  bool renegotiation = false;         // the server asked to renegotiate
  bool stopped_for_redirect = false;  // the transfer was ended on purpose after the header
  bool body_unreadable = false;       // `failure` says the body's length cannot be known
  std::unique_ptr<GzipDecoder> decoder;
  Status failure;  // why a callback stopped the transfer
  std::array<char, CURL_ERROR_SIZE> error{};

  const ReplyHead& head() const { return reader.head(); }

  // The final reply redirects: the transfer was stopped after its header.
  bool FollowsRedirect() const;

  // The body ends only where the connection ends.
  bool CloseDelimited(bool head_request) const {
    return !head_request && head().framing == Framing::kClose;
  }

  // libcurl's CURLOPT_HEADERFUNCTION and CURLOPT_WRITEFUNCTION; `self` is the ReplyReader.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self);
  // libcurl's CURLOPT_XFERINFOFUNCTION, called whenever libcurl regains control: it ends the
  // transfer once the server has asked to renegotiate.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

 private:
  bool SameAsLibcurl();
  bool TakeHeaderLine(std::string_view line);
  Status Keep(std::string_view piece);
  Status TakeBody(std::string_view bytes);
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_REPLY_READER_H_
