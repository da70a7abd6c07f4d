/*
 * Builds the client's error texts around a cause and sorts libcurl result codes into error kinds.
 * MethodOp supplies the method word that SendingFailed puts before the quoted URL.
 */
#include "quotes/internal/failures.h"

#include "base/ascii.h"
#include "base/texts.h"
#include "quotes/internal/urls.h"

namespace fxq::quotes::internal {

std::string MethodOp(std::string_view method) {
  // front() on an empty view is undefined, so an empty method returns early.
  if (method.empty()) return {};
  return method.front() + ascii::ToLower(method.substr(1));
}

Error SendingFailed(std::string_view method_op, const std::string& url, Error cause) {
  return Wrap(std::string(method_op) + " \"" + ShownUrl(url) + "\"", std::move(cause));
}

Error ReadingFailed(Error cause) {
  return Wrap(std::string(texts::kReadingBody), std::move(cause));
}

ErrorKind KindOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::kTimeLimit;
    case CURLE_OUT_OF_MEMORY:
      return ErrorKind::kOutOfMemory;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    // In this case and the next the connection ended before any reply, or before the announced
    // length, so both count as network failures.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return ErrorKind::kNetwork;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ErrorKind::kTls;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_TOO_MANY_REDIRECTS:
      return ErrorKind::kHttp;
    // A transfer stopped by ReplyReader's callbacks also lands here, as a write error or an abort;
    // the precise reason is in its failure member.
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace fxq::quotes::internal
