#include "quotes/client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

#include "quotes/init.h"
#include "quotes/internal/curl_options.h"
#include "quotes/internal/gzip_decoder.h"
#include "quotes/internal/reply_header.h"
#include "quotes/internal/url_resolve.h"

namespace fxq::quotes {

namespace internal {
// Shared between the client and the TLS callbacks of its connections.
struct TlsState {
  X509_STORE* roots = nullptr;
  bool* close_notify = nullptr;  // set when the peer's close_notify arrives; null between attempts
};
}  // namespace internal

namespace {

using Clock = std::chrono::steady_clock;

int TlsStateIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// libcurl treats a TCP close without close_notify like a clean end of the TLS stream, so the
// alert is watched here: without it a body delimited by the close may have been cut short.
void OnTlsInfo(const SSL* ssl, int where, int ret) {
  if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT || (ret & 0xff) != SSL3_AD_CLOSE_NOTIFY) {
    return;
  }
  auto* tls =
      static_cast<internal::TlsState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TlsStateIndex()));
  if (tls != nullptr && tls->close_notify != nullptr) *tls->close_notify = true;
}

// Key-exchange groups in order of preference. The hybrid post-quantum group comes first;
// OpenSSL before 3.5 does not know it and rejects the whole list, so the classical list is
// the fallback rather than an error.
constexpr const char* kGroupsHybrid = "*X25519MLKEM768:*X25519:P-256:P-384:P-521";
constexpr const char* kGroupsClassical = "X25519:P-256:P-384:P-521";

// A certificate names its hosts in subjectAltName only: a leaf without a DNS or IP entry there is
// valid for no host, whatever its Common Name says (libcurl would fall back to the Common Name).
int VerifyPeer(int preverified, X509_STORE_CTX* store) {
  if (preverified != 1 || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
  X509* leaf = X509_STORE_CTX_get_current_cert(store);
  auto* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  bool has_host_name = false;
  for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
    const int type = sk_GENERAL_NAME_value(names, i)->type;
    has_host_name = has_host_name || type == GEN_DNS || type == GEN_IPADD;
  }
  GENERAL_NAMES_free(names);
  if (has_host_name) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

CURLcode SetupSslContext(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* tls = static_cast<internal::TlsState*>(user);
  // Replace whatever store libcurl prepared: the compiled-in roots are the only trust.
  SSL_CTX_set1_cert_store(ctx, tls->roots);
  SSL_CTX_set_ex_data(ctx, TlsStateIndex(), tls);
  SSL_CTX_set_info_callback(ctx, &OnTlsInfo);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &VerifyPeer);
  // No traffic secret ever leaves the process, whatever the library was told by the environment.
  SSL_CTX_set_keylog_callback(ctx, nullptr);
  if (SSL_CTX_set1_groups_list(ctx, kGroupsHybrid) != 1) {
    if (SSL_CTX_set1_groups_list(ctx, kGroupsClassical) != 1) return CURLE_SSL_CIPHER;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  return CURLE_OK;
}

std::string MethodOp(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 1; i < op.size(); ++i) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  }
  return op;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// A libcurl callback's return value that makes it stop the transfer.
std::size_t StopTransfer(std::size_t handed) { return handed == 0 ? 1 : 0; }

// The URL as it goes to libcurl: without user name, password or fragment, so that credentials
// in a URL are never sent. A URL that does not parse is left for libcurl to report.
std::string WireUrl(const std::string& url) {
  UrlPtr u{curl_url()};
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  for (CURLUPart part :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    curl_url_set(u.get(), part, nullptr, 0);
  }
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) return url;
  std::string wire(out);
  curl_free(out);
  return wire;
}

// The URL as messages show it: a password in it (a redirect may carry one) is masked, since the
// error line may end up in logs. Any other URL is shown exactly as given.
std::string ShownUrl(const std::string& url) {
  UrlPtr u{curl_url()};
  char* password = nullptr;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_PASSWORD, &password, 0) != CURLUE_OK) {
    return url;
  }
  curl_free(password);
  char* out = nullptr;
  if (curl_url_set(u.get(), CURLUPART_PASSWORD, "***", 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) {
    return "(a URL holding a password)";
  }
  std::string shown(out);
  curl_free(out);
  return shown;
}

// The error of a step before the reply header was read: the method, the URL concerned (any
// password in it masked) and the cause. Every such error is made here.
Error SendingFailed(std::string_view method_op, const std::string& url, std::string_view cause) {
  return Error{std::string(method_op) + " \"" + ShownUrl(url) + "\": " + std::string(cause)};
}

// The error of a step after the reply header was read: the cause alone.
Error ReadingFailed(std::string_view cause) { return Error{"reading body: " + std::string(cause)}; }

// The next URL of a redirect, or the cause that ends the exchange. Only HTTPS with a host is
// followed: the compiled-in roots are the only trust, a plain-text hop would bypass them, and an
// https URL without a host names no server to verify. The decision is made on the resolved parts,
// not on a text that could reparse differently.
Result<std::string> RedirectTarget(const std::string& from, std::string_view location) {
  Result<internal::ResolvedUrl> target = internal::ResolveReference(from, location);
  if (!target) return Error{"failed to follow redirect: " + target.error().text};
  const internal::ResolvedUrl& parts = target.value();
  std::string url = parts.Text();
  if (!EqualFold(parts.scheme, "https") || parts.Host().empty()) {
    return Error{"refusing redirect to non-HTTPS URL \"" + ShownUrl(url) + "\""};
  }
  UrlPtr u{curl_url()};
  if (!u) return Error{"out of memory"};
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Error{"failed to follow redirect: bad Location field"};
  }
  return url;
}

// Names the reason a server certificate was refused, keeping libcurl's detail.
std::string VerificationCause(CURL* h, const std::string& detail) {
  long verify = X509_V_OK;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
  std::string reason;
  switch (verify) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      reason = "certificate signed by unknown authority";
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      reason = "certificate has expired or is not yet valid";
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      reason = "certificate is not valid for this host name";
      break;
    default:
      // libcurl checks the name itself after a chain that verified.
      if (detail.find("subject name") != std::string::npos ||
          detail.find("host name") != std::string::npos) {
        reason = "certificate is not valid for this host name";
      }
  }
  if (reason.empty()) return "TLS verification failed: " + detail;
  return "TLS verification failed: " + reason + " (" + detail + ")";
}

}  // namespace

// Per-attempt state filled by libcurl's callbacks. The callbacks catch everything: no exception
// may unwind through libcurl's C frames.
struct Client::Attempt {
  CURL* handle = nullptr;
  Clock::time_point deadline;
  bool gzip_requested = false;  // the transport added Accept-Encoding: gzip
  std::string body;
  internal::ReplyHeaderReader reader;  // the one reading of the header
  bool headers_done = false;           // the final reply's header has been read completely
  bool close_notify = false;           // the server ended TLS properly
  bool stopped_for_redirect = false;   // the transfer was ended on purpose after the header
  bool body_unreadable = false;        // `failure` says the body's length cannot be known
  std::unique_ptr<internal::GzipDecoder> decoder;
  std::string failure;  // why a callback stopped the transfer
  std::array<char, CURL_ERROR_SIZE> error{};

  const internal::ReplyHead& head() const { return reader.head(); }

  bool FollowsRedirect() const {
    return headers_done && IsRedirect(head().status) && head().location.has_value() &&
           !head().location->empty();
  }

  // The body ends only where the connection ends.
  bool CloseDelimited(bool head_request) const {
    return !head_request && head().framing == internal::Framing::kClose;
  }

  // The reader's decision checked against the one libcurl frames the reply by: a status or a
  // body length they read differently would make two replies of one.
  bool SameAsLibcurl() {
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (status != head().status) {
      failure = "unreadable reply header: status read two ways (" + std::to_string(head().status) +
                ", " + std::to_string(status) + ")";
      return false;
    }
    if (!headers_done) return true;
    const internal::Framing framing = head().framing;
    if ((framing == internal::Framing::kLength &&
         length != static_cast<curl_off_t>(head().length)) ||
        ((framing == internal::Framing::kClose || framing == internal::Framing::kChunked) &&
         length != -1)) {
      failure = "unreadable reply header: body length read two ways";
      body_unreadable = true;
      return false;
    }
    return true;
  }

  // false stops the transfer.
  bool TakeHeaderLine(std::string_view line) {
    if (headers_done) return true;  // trailer fields change nothing
    switch (reader.Take(line)) {
      case internal::ReplyHeaderReader::Step::kMore:
        return true;
      case internal::ReplyHeaderReader::Step::kRefused:
        failure = reader.error();
        body_unreadable = reader.body_unreadable();
        return false;
      case internal::ReplyHeaderReader::Step::kInterimEnd:
        return SameAsLibcurl();
      case internal::ReplyHeaderReader::Step::kFinalEnd:
        break;
    }
    headers_done = true;
    if (!SameAsLibcurl()) return false;
    // A redirect's body is never used, and the connection is never reused: stop here rather
    // than let its body spend the time limit.
    if (FollowsRedirect()) {
      stopped_for_redirect = true;
      return false;
    }
    if (gzip_requested && head().gzip) decoder = std::make_unique<internal::GzipDecoder>();
    return true;
  }

  // Keeps one piece of the (decoded) body; a non-empty result stops the transfer.
  std::string Keep(std::string_view piece) {
    if (Clock::now() >= deadline) {
      return "time limit reached (client time limit or cancellation struck while reading body)";
    }
    if (piece.size() > kMaxBodySize - body.size()) {
      return "body larger than the limit of " + std::to_string(kMaxBodySize) + " bytes";
    }
    body.append(piece);
    return "";
  }

  std::string TakeBody(std::string_view bytes) {
    if (!decoder) return Keep(bytes);
    return decoder->Feed(bytes, [this](std::string_view piece) { return Keep(piece); });
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* a = static_cast<Attempt*>(self);
    const std::size_t handed = size * n;
    try {
      if (a->TakeHeaderLine(std::string_view(data, handed))) return handed;
    } catch (const std::bad_alloc&) {
      a->failure = "out of memory";
    } catch (...) {
      a->failure = "internal error while reading the header";
    }
    return StopTransfer(handed);
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self) {
    auto* a = static_cast<Attempt*>(self);
    const std::size_t handed = size * n;
    try {
      a->failure = a->TakeBody(std::string_view(data, handed));
      if (a->failure.empty()) return handed;
    } catch (const std::bad_alloc&) {
      a->failure = "out of memory";
    } catch (...) {
      a->failure = "internal error while reading the body";
    }
    return StopTransfer(handed);
  }
};

Result<Request> NewRequest(std::string_view method, std::string_view url) {
  InitNetworkLibraries();
  UrlPtr u{curl_url()};
  if (!u) return Error{"out of memory"};
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (rc != CURLUE_OK) {
    return Error{"parse \"" + std::string(url) + "\": " + curl_url_strerror(rc)};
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
    transport_fault_ = "libcurl could not make a handle (curl_easy_init failed)";
    return;
  }
  internal::OptionSetter set(h);
  // Trust only the compiled-in roots; never a CA file or directory of the system.
  set(CURLOPT_CAINFO, "CURLOPT_CAINFO", static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, "CURLOPT_CAPATH", static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, "CURLOPT_SSL_CTX_FUNCTION", &SetupSslContext);
  set(CURLOPT_SSL_CTX_DATA, "CURLOPT_SSL_CTX_DATA", static_cast<void*>(tls_.get()));
  set(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L);
  set(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L);
  // TLS 1.2 at least, 1.3 at most (the MAX_ macro mixes enum types, hence the shift).
  constexpr long kTlsVersions = static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                (static_cast<long>(CURL_SSLVERSION_TLSv1_3) << 16);
  set(CURLOPT_SSLVERSION, "CURLOPT_SSLVERSION", kTlsVersions);
  set(CURLOPT_HTTP_VERSION, "CURLOPT_HTTP_VERSION", static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Direct connections only, whatever proxy variables the environment holds.
  set(CURLOPT_PROXY, "CURLOPT_PROXY", "");
  set(CURLOPT_NOPROXY, "CURLOPT_NOPROXY", "*");
  set(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "https");
  set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 0L);  // redirects are followed by Do()
  set(CURLOPT_NETRC, "CURLOPT_NETRC", static_cast<long>(CURL_NETRC_IGNORED));
  // Every exchange gets a fresh connection: libcurl silently resends a request that failed on a
  // reused one, and a POST must never be sent twice. The cost is a handshake per redirect hop.
  set(CURLOPT_FORBID_REUSE, "CURLOPT_FORBID_REUSE", 1L);
  // The body is inflated by Attempt, in bounded steps under the time and size limits; libcurl's
  // own decoding would inflate a whole read at once.
  set(CURLOPT_ACCEPT_ENCODING, "CURLOPT_ACCEPT_ENCODING", static_cast<const char*>(nullptr));
  set(CURLOPT_HTTP_CONTENT_DECODING, "CURLOPT_HTTP_CONTENT_DECODING", 0L);
  set(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
  // Without this, cleanup joins a resolver thread stuck in getaddrinfo and the time limit
  // stops holding.
  set(CURLOPT_QUICK_EXIT, "CURLOPT_QUICK_EXIT", 1L);
  set(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", &Attempt::OnHeader);
  set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", &Attempt::OnBody);
  transport_fault_ = set.fault();
}

Result<Response> Client::Perform(const Request& request, std::string_view method_op,
                                 Clock::time_point deadline, Attempt& a) {
  CURL* h = curl_.get();
  auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (remaining <= 0) {
    return SendingFailed(method_op, request.url,
                         "time limit reached (client time limit exceeded while awaiting headers)");
  }
  const bool no_body_method = request.method == "GET" || request.method == "HEAD";
  const bool add_gzip = request.header.Get("Accept-Encoding") == nullptr &&
                        request.header.Get("Range") == nullptr && request.method != "HEAD";
  SlistPtr fields;
  for (const std::string& line : WireFieldLines(request.header, !no_body_method, add_gzip)) {
    curl_slist* next = curl_slist_append(fields.get(), line.c_str());
    if (next == nullptr) return SendingFailed(method_op, request.url, "out of memory");
    (void)fields.release();
    fields.reset(next);
  }
  a.handle = h;
  a.deadline = deadline;
  a.gzip_requested = add_gzip;
  const std::string wire_url = WireUrl(request.url);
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
  set(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", a.error.data());
  if (!set.fault().empty()) return SendingFailed(method_op, request.url, set.fault());

  tls_->close_notify = &a.close_notify;
  CURLcode rc = curl_easy_perform(h);
  tls_->close_notify = nullptr;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc == CURLE_WRITE_ERROR && a.stopped_for_redirect) return Response{a.head().status, {}};
  if (rc == CURLE_OK) {
    if (!a.headers_done) return SendingFailed(method_op, request.url, "reply without a header");
    if (a.CloseDelimited(request.method == "HEAD") && !a.close_notify) {
      return ReadingFailed("connection closed without TLS close_notify, the body may be cut");
    }
    if (a.decoder) {
      if (std::string cut = a.decoder->Finish(); !cut.empty()) return ReadingFailed(cut);
    }
    return Response{a.head().status, std::move(a.body)};
  }

  std::string cause = !a.failure.empty()   ? a.failure
                      : a.error[0] != '\0' ? a.error.data()
                                           : curl_easy_strerror(rc);
  // libcurl holds one header line in a buffer of CURL_MAX_HTTP_HEADER bytes and reports a longer
  // one as out of memory; such a line is over the reader's own limit.
  if (rc == CURLE_OUT_OF_MEMORY && !a.headers_done && a.failure.empty()) {
    cause = "reply header line larger than the limit of " +
            std::to_string(internal::ReplyHeaderReader::kMaxLine) + " bytes";
  }
  if (rc == CURLE_PEER_FAILED_VERIFICATION) cause = VerificationCause(h, cause);
  if (a.headers_done || a.body_unreadable) {
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      cause += " (client time limit or cancellation struck while reading body)";
    }
    return ReadingFailed(cause);
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    cause += " (client time limit exceeded while awaiting headers)";
  }
  return SendingFailed(method_op, request.url, cause);
}

Result<Response> Client::Do(const Request& first) {
  const std::string op = MethodOp(first.method);
  if (!curl_ || !transport_fault_.empty()) {
    return SendingFailed(
        op, first.url, "no transport" + (transport_fault_.empty() ? "" : ": " + transport_fault_));
  }
  try {
    const Clock::time_point deadline = Clock::now() + time_limit_;
    Request request = first;
    constexpr int kMaxRequests = 10;
    for (int sent = 1;; ++sent) {
      Attempt a;
      Result<Response> r = Perform(request, op, deadline, a);
      if (!r.has_value() || !a.FollowsRedirect()) return r;
      Result<std::string> target = RedirectTarget(request.url, *a.head().location);
      if (!target) return SendingFailed(op, request.url, target.error().text);
      request.url = std::move(target.value());
      if (sent == kMaxRequests) return SendingFailed(op, request.url, "stopped after 10 redirects");
      long status = r.value().status;
      if (status == 301 || status == 302 || status == 303) {
        // Follow-ups of these are body-less GETs: drop the fields that describe a body.
        if (request.method != "GET" && request.method != "HEAD") request.method = "GET";
        for (const char* name :
             {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
          request.header.Del(name);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return SendingFailed(op, first.url, "out of memory");
  }
}

}  // namespace fxq::quotes
