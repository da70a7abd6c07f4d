#include "quotes/client.h"

#include "quotes/init.h"
#include "quotes/internal/gzip_decoder.h"
#include "quotes/internal/url_resolve.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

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

CURLcode SetupSslContext(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* tls = static_cast<internal::TlsState*>(user);
  // Replace whatever store libcurl prepared: the compiled-in roots are the only trust.
  SSL_CTX_set1_cert_store(ctx, tls->roots);
  SSL_CTX_set_ex_data(ctx, TlsStateIndex(), tls);
  SSL_CTX_set_info_callback(ctx, &OnTlsInfo);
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

std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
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

// The next URL of a redirect, or the cause that ends the exchange. Only HTTPS is followed: the
// compiled-in roots are the only trust, and a plain-text hop would bypass them.
Result<std::string> RedirectTarget(const std::string& from, std::string_view location) {
  Result<std::string> target = internal::ResolveReference(from, location);
  if (!target) return Error{"failed to follow redirect: " + target.error().text};
  const std::string& url = target.value();
  std::string_view scheme(url.data(), url.find(':'));
  if (!EqualFold(scheme, "https")) {
    return Error{"refusing redirect to non-HTTPS URL \"" + ShownUrl(url) + "\""};
  }
  UrlPtr u{curl_url()};
  if (!u) return Error{"out of memory"};
  if (url.compare(scheme.size(), 3, "://") != 0 ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Error{"failed to follow redirect: bad Location field"};
  }
  return target;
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
  Clock::time_point deadline;
  bool gzip_requested = false;  // the transport added Accept-Encoding: gzip
  std::string body;
  bool headers_done = false;  // the final reply's header has been read completely
  long status = 0;
  std::optional<std::string> location;  // the first Location field, trimmed
  bool encoding_seen = false;
  bool gzip = false;                  // the final reply's body is to be inflated
  bool has_length = false;            // Content-Length field
  bool has_transfer_coding = false;   // Transfer-Encoding field
  bool chunked = false;               // ... naming chunked
  bool close_notify = false;          // the server ended TLS properly
  bool stopped_for_redirect = false;  // the transfer was ended on purpose after the header
  std::unique_ptr<internal::GzipDecoder> decoder;
  std::string failure;  // why a callback stopped the transfer
  std::array<char, CURL_ERROR_SIZE> error{};

  bool FollowsRedirect() const {
    return IsRedirect(status) && location.has_value() && !location->empty();
  }

  // The body ends only where the connection ends.
  bool CloseDelimited(bool head_request) const {
    if (head_request || status == 204 || status == 304) return false;
    return has_transfer_coding ? !chunked : !has_length;
  }

  // false stops the transfer.
  bool TakeHeaderLine(std::string_view line) {
    if (headers_done) return true;  // trailer fields change nothing
    if (line.starts_with("HTTP/")) {
      status = 0;
      location.reset();
      encoding_seen = gzip = has_length = has_transfer_coding = chunked = false;
      if (std::size_t sp = line.find(' '); sp != std::string_view::npos) {
        for (std::size_t i = sp + 1;
             i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i) {
          status = status * 10 + (line[i] - '0');
        }
      }
      return true;
    }
    if (TrimSpace(line).empty()) {
      if (status < 200) return true;  // 1xx replies are followed by another
      headers_done = true;
      // A redirect's body is never used, and the connection is never reused: stop here rather
      // than let its body spend the time limit.
      if (FollowsRedirect()) {
        stopped_for_redirect = true;
        return false;
      }
      if (gzip) decoder = std::make_unique<internal::GzipDecoder>();
      return true;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string_view name = TrimSpace(line.substr(0, colon));
    std::string_view value = TrimSpace(line.substr(colon + 1));
    if (EqualFold(name, "Location") && !location) {
      location = std::string(value);
    } else if (EqualFold(name, "Content-Encoding") && !encoding_seen) {
      encoding_seen = true;
      gzip = gzip_requested && EqualFold(value, "gzip");
    } else if (EqualFold(name, "Content-Length")) {
      has_length = true;
    } else if (EqualFold(name, "Transfer-Encoding")) {
      has_transfer_coding = true;
      for (std::size_t at = 0; at <= value.size();) {
        std::size_t comma = std::min(value.find(',', at), value.size());
        chunked = chunked || EqualFold(TrimSpace(value.substr(at, comma - at)), "chunked");
        at = comma + 1;
      }
    }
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
  CURLU* u = curl_url();
  if (u == nullptr) return Error{"out of memory"};
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0);
  curl_url_cleanup(u);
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
  if (h == nullptr) return;  // every request then fails with a clear error
  // Trust only the compiled-in roots; never a CA file or directory of the system.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &SetupSslContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, tls_.get());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // TLS 1.2 at least, 1.3 at most (the MAX_ macro mixes enum types, hence the shift).
  constexpr long kTlsVersions = static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                                (static_cast<long>(CURL_SSLVERSION_TLSv1_3) << 16);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, kTlsVersions);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Direct connections only, whatever proxy variables the environment holds.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by Do()
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  // Every exchange gets a fresh connection: libcurl silently resends a request that failed on a
  // reused one, and a POST must never be sent twice. The cost is a handshake per redirect hop.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // The body is inflated by Attempt, in bounded steps under the time and size limits; libcurl's
  // own decoding would inflate a whole read at once.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Without this, cleanup joins a resolver thread stuck in getaddrinfo and the time limit
  // stops holding.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Attempt::OnHeader);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Attempt::OnBody);
}

Result<Response> Client::Perform(const Request& request, std::string_view method_op,
                                 Clock::time_point deadline, Attempt& a) {
  CURL* h = curl_.get();
  const std::string op = std::string(method_op) + " \"" + ShownUrl(request.url) + "\": ";
  auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (remaining <= 0) {
    return Error{op + "time limit reached (client time limit exceeded while awaiting headers)"};
  }
  const bool no_body_method = request.method == "GET" || request.method == "HEAD";
  const bool add_gzip = request.header.Get("Accept-Encoding") == nullptr &&
                        request.header.Get("Range") == nullptr && request.method != "HEAD";
  SlistPtr fields;
  for (const std::string& line : WireFieldLines(request.header, !no_body_method, add_gzip)) {
    curl_slist* next = curl_slist_append(fields.get(), line.c_str());
    if (next == nullptr) return Error{op + "out of memory"};
    (void)fields.release();
    fields.reset(next);
  }
  a.deadline = deadline;
  a.gzip_requested = add_gzip;
  const std::string wire_url = WireUrl(request.url);
  // A field given as "Name:" would suppress libcurl's own; the defaults it would add are all
  // overridden by our list (Accept, User-Agent, Content-Type, Content-Length, Accept-Encoding).
  curl_easy_setopt(h, CURLOPT_URL, wire_url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, fields.get());
  if (no_body_method) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, request.method == "HEAD" ? 1L : 0L);
  } else {
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST,
                     request.method == "POST" ? nullptr : request.method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, a.error.data());

  tls_->close_notify = &a.close_notify;
  CURLcode rc = curl_easy_perform(h);
  tls_->close_notify = nullptr;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc == CURLE_WRITE_ERROR && a.stopped_for_redirect) return Response{a.status, {}};
  if (rc == CURLE_OK) {
    if (a.CloseDelimited(request.method == "HEAD") && !a.close_notify) {
      return Error{"reading body: connection closed without TLS close_notify, the body may be cut"};
    }
    if (a.decoder) {
      if (std::string cut = a.decoder->Finish(); !cut.empty()) return Error{"reading body: " + cut};
    }
    return Response{a.status, std::move(a.body)};
  }

  std::string cause = !a.failure.empty()   ? a.failure
                      : a.error[0] != '\0' ? a.error.data()
                                           : curl_easy_strerror(rc);
  if (rc == CURLE_PEER_FAILED_VERIFICATION) cause = VerificationCause(h, cause);
  if (a.headers_done) {
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      cause += " (client time limit or cancellation struck while reading body)";
    }
    return Error{"reading body: " + cause};
  }
  if (rc == CURLE_OPERATION_TIMEDOUT)
    cause += " (client time limit exceeded while awaiting headers)";
  return Error{op + cause};
}

Result<Response> Client::Do(const Request& first) {
  const std::string op = MethodOp(first.method);
  if (!curl_) return Error{op + " \"" + first.url + "\": no transport"};
  try {
    const Clock::time_point deadline = Clock::now() + time_limit_;
    Request request = first;
    constexpr int kMaxRequests = 10;
    for (int sent = 1;; ++sent) {
      Attempt a;
      Result<Response> r = Perform(request, op, deadline, a);
      if (!r.has_value() || !a.FollowsRedirect()) return r;
      Result<std::string> target = RedirectTarget(request.url, *a.location);
      if (!target) return Error{op + " \"" + ShownUrl(request.url) + "\": " + target.error().text};
      request.url = std::move(target.value());
      if (sent == kMaxRequests) {
        return Error{op + " \"" + ShownUrl(request.url) + "\": stopped after 10 redirects"};
      }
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
    return Error{op + " \"" + first.url + "\": out of memory"};
  }
}

}  // namespace fxq::quotes
