#include "quotes/client.h"

#include <new>

#include "base/texts.h"
#include "quotes/init.h"
#include "quotes/internal/curl_options.h"
#include "quotes/internal/failures.h"
#include "quotes/internal/redirects.h"
#include "quotes/internal/reply_reader.h"
#include "quotes/internal/tls_context.h"
#include "quotes/internal/urls.h"

// The exchange itself: the transport's options, one attempt per request, and the redirect loop.
// The pieces it is made of live in quotes/internal: the TLS context (tls_context), the URLs as
// sent and as shown (urls), the redirect policy (redirects), the reply reading (reply_reader,
// reply_header, gzip_decoder) and the error texts (failures).

namespace fxq::quotes {

using Clock = std::chrono::steady_clock;
using internal::ReadingFailed;
using internal::SendingFailed;

// The text names the limit.
static_assert(internal::kMaxRequests == 10, "texts::kTooManyRedirects counts the redirects");

namespace {

Error OutOfMemory() { return Error(ErrorKind::kOutOfMemory, std::string(texts::kOutOfMemory)); }

}  // namespace

Result<Request> NewRequest(std::string_view method, std::string_view url) {
  InitNetworkLibraries();
  UrlPtr u{curl_url()};
  if (!u) return OutOfMemory();
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (rc != CURLUE_OK) {
    return Error(ErrorKind::kOther, std::string(texts::kParse) + '"' + std::string(url) + '"',
                 Error(ErrorKind::kOther, curl_url_strerror(rc)));
  }
  return Request{std::string(method), std::string(url), {}};
}

void Client::InstallTransport(TrustStore roots) {
  InitNetworkLibraries();
  roots_ = std::move(roots.store);
  tls_ = std::make_shared<internal::TlsState>();
  tls_->roots = roots_.get();
  curl_.reset(curl_easy_init());
  CURL* h = curl_.get();
  if (h == nullptr) {
    transport_ = Error(ErrorKind::kOther, std::string(texts::kCurlInitFailed));
    return;
  }
  internal::OptionSetter set(h);
  // Trust only the compiled-in roots; never a CA file or directory of the system.
  set(CURLOPT_CAINFO, "CURLOPT_CAINFO", static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, "CURLOPT_CAPATH", static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, "CURLOPT_SSL_CTX_FUNCTION", &internal::SetupSslContext);
  set(CURLOPT_SSL_CTX_DATA, "CURLOPT_SSL_CTX_DATA", static_cast<void*>(tls_.get()));
  set(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L);
  set(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L);
  // TLS 1.2 at least, 1.3 at most (the MAX_ macro mixes enum types, hence the shift).
  constexpr long kTlsVersions = static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                (static_cast<long>(CURL_SSLVERSION_TLSv1_3) << 16);
  set(CURLOPT_SSLVERSION, "CURLOPT_SSLVERSION", kTlsVersions);
  set(CURLOPT_HTTP_VERSION, "CURLOPT_HTTP_VERSION", static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Direct connections only, whatever proxy variables the environment holds (the release
  // programs' libcurl has no proxy or .netrc support at all, and says so by refusing these).
  set.Restrict(CURLOPT_PROXY, "CURLOPT_PROXY", "");
  set.Restrict(CURLOPT_NOPROXY, "CURLOPT_NOPROXY", "*");
  set(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "https");
  set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0L);  // redirects are followed by Do()
  set.Restrict(CURLOPT_NETRC, "CURLOPT_NETRC", static_cast<long>(CURL_NETRC_IGNORED));
  // Every exchange gets a fresh connection: libcurl silently resends a request that failed on a
  // reused one, and a POST must never be sent twice. The cost is a handshake per redirect hop.
  set(CURLOPT_FORBID_REUSE, "CURLOPT_FORBID_REUSE", 1L);
  // The body is inflated by the reply reader, in bounded steps under the time and size limits;
  // libcurl's own decoding would inflate a whole read at once.
  set(CURLOPT_ACCEPT_ENCODING, "CURLOPT_ACCEPT_ENCODING", static_cast<const char*>(nullptr));
  set(CURLOPT_HTTP_CONTENT_DECODING, "CURLOPT_HTTP_CONTENT_DECODING", 0L);
  set(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
  // Without this, cleanup joins a resolver thread stuck in getaddrinfo and the time limit
  // stops holding.
  set(CURLOPT_QUICK_EXIT, "CURLOPT_QUICK_EXIT", 1L);
  set(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", &internal::ReplyReader::OnHeader);
  set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", &internal::ReplyReader::OnBody);
  // Not a meter: the callback ends a transfer whose server asked to renegotiate.
  set(CURLOPT_XFERINFOFUNCTION, "CURLOPT_XFERINFOFUNCTION", &internal::ReplyReader::OnProgress);
  set(CURLOPT_NOPROGRESS, "CURLOPT_NOPROGRESS", 0L);
  transport_ = set.status();
}

Result<Response> Client::Perform(const Request& request, std::string_view method_op,
                                 Clock::time_point deadline, internal::ReplyReader& a) {
  CURL* h = curl_.get();
  auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (remaining <= 0) {
    return SendingFailed(
        method_op, request.url,
        Error(ErrorKind::kTimeLimit,
              std::string(texts::kTimeLimitReached) + std::string(texts::kAwaitingHeadersRemark)));
  }
  const bool no_body_method = request.method == "GET" || request.method == "HEAD";
  const bool add_gzip = request.header.Get("Accept-Encoding") == nullptr &&
                        request.header.Get("Range") == nullptr && request.method != "HEAD";
  SlistPtr fields;
  for (const std::string& line : WireFieldLines(request.header, !no_body_method, add_gzip)) {
    curl_slist* next = curl_slist_append(fields.get(), line.c_str());
    if (next == nullptr) return SendingFailed(method_op, request.url, OutOfMemory());
    (void)fields.release();
    fields.reset(next);
  }
  a.handle = h;
  a.deadline = deadline;
  a.gzip_requested = add_gzip;
  const std::string wire_url = internal::WireUrl(request.url);
  // A field given as "Name:" would suppress libcurl's own; the defaults it would add are all
  // overridden by our list (Accept, User-Agent, Content-Type, Content-Length, Accept-Encoding).
  internal::OptionSetter set(h);
  set(CURLOPT_URL, "CURLOPT_URL", wire_url.c_str());
  set(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", fields.get());
  if (no_body_method) {
    set(CURLOPT_HTTPGET, "CURLOPT_HTTPGET", 1L);
    set(CURLOPT_CUSTOMREQUEST, "CURLOPT_CUSTOMREQUEST", static_cast<const char*>(nullptr));
    set(CURLOPT_NOBODY, "CURLOPT_NOBODY", request.method == "HEAD" ? 1L : 0L);
  } else {
    set(CURLOPT_NOBODY, "CURLOPT_NOBODY", 0L);
    set(CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", "");
    set(CURLOPT_POSTFIELDSIZE, "CURLOPT_POSTFIELDSIZE", 0L);
    set(CURLOPT_CUSTOMREQUEST, "CURLOPT_CUSTOMREQUEST",
        request.method == "POST" ? nullptr : request.method.c_str());
  }
  set(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", static_cast<long>(remaining));
  set(CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", static_cast<void*>(&a));
  set(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(&a));
  set(CURLOPT_XFERINFODATA, "CURLOPT_XFERINFODATA", static_cast<void*>(&a));
  set(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", a.error.data());
  if (!set.status().ok()) return SendingFailed(method_op, request.url, set.status().error());

  tls_->close_notify = &a.close_notify;
  tls_->renegotiation = &a.renegotiation;
  CURLcode rc = curl_easy_perform(h);
  tls_->close_notify = nullptr;
  tls_->renegotiation = nullptr;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc == CURLE_WRITE_ERROR && a.stopped_for_redirect) return Response{a.head().status, {}};
  if (rc == CURLE_OK) {
    // libcurl ends a reply cut inside its header as if it were complete.
    if (!a.headers_done) {
      return SendingFailed(method_op, request.url,
                           Error(ErrorKind::kHttp, std::string(texts::kEndedInsideHeader)));
    }
    if (a.CloseDelimited(request.method == "HEAD") && !a.close_notify) {
      return ReadingFailed(Error(ErrorKind::kTls, std::string(texts::kNoCloseNotify)));
    }
    if (a.decoder) {
      if (Status cut = a.decoder->Finish(); !cut.ok()) return ReadingFailed(cut.error());
    }
    return Response{a.head().status, std::move(a.body)};
  }

  // A callback's own failure says more than libcurl's code for it.
  Error cause = !a.failure.ok()
                    ? a.failure.error()
                    : Error(internal::KindOf(rc),
                            a.error[0] != '\0' ? a.error.data() : curl_easy_strerror(rc));
  // libcurl holds one header line in a buffer of CURL_MAX_HTTP_HEADER bytes and reports a longer
  // one as out of memory; such a line is over the reader's own limit.
  if (rc == CURLE_OUT_OF_MEMORY && !a.headers_done && a.failure.ok()) {
    cause = Error(ErrorKind::kHttp, std::string(texts::kHeaderLineTooLarge) +
                                        std::to_string(internal::ReplyHeaderReader::kMaxLine) +
                                        std::string(texts::kBytes));
  }
  if (rc == CURLE_PEER_FAILED_VERIFICATION) {
    cause = Error(ErrorKind::kTls, internal::VerificationCause(h, cause.Message()));
  }
  if (a.headers_done || a.body_unreadable) {
    if (rc == CURLE_OPERATION_TIMEDOUT) cause.text += texts::kReadingBodyRemark;
    return ReadingFailed(std::move(cause));
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) cause.text += texts::kAwaitingHeadersRemark;
  return SendingFailed(method_op, request.url, std::move(cause));
}

Result<Response> Client::Do(const Request& first) {
  const std::string op = internal::MethodOp(first.method);
  if (!curl_ || !transport_.ok()) {
    Error none(ErrorKind::kOther, std::string(texts::kNoTransport));
    if (!transport_.ok()) none = Wrap(none.text, transport_.error());
    return SendingFailed(op, first.url, std::move(none));
  }
  try {
    const Clock::time_point deadline = Clock::now() + time_limit_;
    Request request = first;
    for (int sent = 1;; ++sent) {
      internal::ReplyReader a;
      Result<Response> r = Perform(request, op, deadline, a);
      if (!r.has_value() || !a.FollowsRedirect()) return r;
      Result<std::string> target = internal::RedirectTarget(request.url, *a.head().location);
      if (!target) return SendingFailed(op, request.url, target.error());
      request.url = std::move(target.value());
      if (sent == internal::kMaxRequests) {
        return SendingFailed(op, request.url,
                             Error(ErrorKind::kHttp, std::string(texts::kTooManyRedirects)));
      }
      internal::PrepareFollowUp(r.value().status, request.method, request.header);
    }
  } catch (const std::bad_alloc&) {
    return SendingFailed(op, first.url, OutOfMemory());
  }
}
}  // namespace fxq::quotes
