#include "quotes/internal/reply_reader.h"

#include <new>

#include "base/texts.h"
#include "quotes/client.h"
#include "quotes/internal/failures.h"
#include "quotes/internal/redirects.h"

namespace fxq::quotes::internal {
namespace {

// A libcurl callback's return value that makes it stop the transfer.
std::size_t StopTransfer(std::size_t handed) { return handed == 0 ? 1 : 0; }

}  // namespace

bool ReplyReader::FollowsRedirect() const {
  return headers_done && internal::FollowsRedirect(head().status, head().location);
}

// The reader's decision checked against the one libcurl frames the reply by: a status or a body
// length they read differently would make two replies of one.
bool ReplyReader::SameAsLibcurl() {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (status != head().status) {
    failure = Error(ErrorKind::kHttp,
                    std::string(texts::kUnreadableHeader) + std::string(texts::kStatusTwoWays) +
                        " (" + std::to_string(head().status) + ", " + std::to_string(status) + ")");
    return false;
  }
  if (!headers_done) return true;
  const Framing framing = head().framing;
  if ((framing == Framing::kLength && length != static_cast<curl_off_t>(head().length)) ||
      ((framing == Framing::kClose || framing == Framing::kChunked) && length != -1)) {
    failure = Error(ErrorKind::kHttp,
                    std::string(texts::kUnreadableHeader) + std::string(texts::kLengthTwoWays));
    body_unreadable = true;
    return false;
  }
  return true;
}

// false stops the transfer.
bool ReplyReader::TakeHeaderLine(std::string_view line) {
  if (headers_done) {
    // Trailer fields change nothing, but libcurl keeps each of them.
    if (reader.TakeTrailer(line) != ReplyHeaderReader::Step::kRefused) return true;
    failure = Error(ErrorKind::kHttp, reader.error());
    return false;
  }
  switch (reader.Take(line)) {
    case ReplyHeaderReader::Step::kMore:
      return true;
    case ReplyHeaderReader::Step::kRefused:
      failure = Error(ErrorKind::kHttp, reader.error());
      body_unreadable = reader.body_unreadable();
      return false;
    case ReplyHeaderReader::Step::kInterimEnd:
      return SameAsLibcurl();
    case ReplyHeaderReader::Step::kFinalEnd:
      break;
  }
  headers_done = true;
  if (!SameAsLibcurl()) return false;
  // A redirect's body is never used, and the connection is never reused: stop here rather than
  // let its body spend the time limit.
  if (FollowsRedirect()) {
    stopped_for_redirect = true;
    return false;
  }
  if (gzip_requested && head().gzip) decoder = std::make_unique<GzipDecoder>();
  return true;
}

// Keeps one piece of the (decoded) body, or gives the fault that stops the transfer.
Status ReplyReader::Keep(std::string_view piece) {
  if (std::chrono::steady_clock::now() >= deadline) {
    return Error(ErrorKind::kTimeLimit,
                 std::string(texts::kTimeLimitReached) + std::string(texts::kReadingBodyRemark));
  }
  if (piece.size() > kMaxBodySize - body.size()) {
    return Error(ErrorKind::kHttp, std::string(texts::kBodyTooLarge) +
                                       std::to_string(kMaxBodySize) + std::string(texts::kBytes));
  }
  body.append(piece);
  return {};
}

Status ReplyReader::TakeBody(std::string_view bytes) {
  if (!decoder) return Keep(bytes);
  return decoder->Feed(bytes, [this](std::string_view piece) { return Keep(piece); });
}

std::size_t ReplyReader::OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
  auto* r = static_cast<ReplyReader*>(self);
  const std::size_t handed = size * n;
  try {
    if (r->TakeHeaderLine(std::string_view(data, handed))) return handed;
  } catch (const std::bad_alloc&) {
    r->failure = Error(ErrorKind::kOutOfMemory, std::string(texts::kOutOfMemory));
  } catch (...) {
    r->failure = Error(ErrorKind::kOther, std::string(texts::kHeaderReadFault));
  }
  return StopTransfer(handed);
}

std::size_t ReplyReader::OnBody(char* data, std::size_t size, std::size_t n, void* self) {
  auto* r = static_cast<ReplyReader*>(self);
  const std::size_t handed = size * n;
  try {
    Status taken = r->TakeBody(std::string_view(data, handed));
    if (taken.ok()) return handed;
    r->failure = std::move(taken);
  } catch (const std::bad_alloc&) {
    r->failure = Error(ErrorKind::kOutOfMemory, std::string(texts::kOutOfMemory));
  } catch (...) {
    r->failure = Error(ErrorKind::kOther, std::string(texts::kBodyReadFault));
  }
  return StopTransfer(handed);
}

int ReplyReader::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* r = static_cast<ReplyReader*>(self);
  if (!r->renegotiation) return 0;
  if (r->failure.ok()) {
    r->failure = Error(ErrorKind::kTls, std::string(texts::kRenegotiationRefused));
  }
  return 1;
}

}  // namespace fxq::quotes::internal
