#include "quotes/client.h"

#include "quotes/init.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>

namespace fxq::quotes {
namespace {

using Clock = std::chrono::steady_clock;

// Key-exchange groups in order of preference. The hybrid post-quantum group comes first;
// OpenSSL before 3.5 does not know it and rejects the whole list, so the classical list is
// the fallback rather than an error.
constexpr const char* kGroupsHybrid = "*X25519MLKEM768:*X25519:P-256:P-384:P-521";
constexpr const char* kGroupsClassical = "X25519:P-256:P-384:P-521";

CURLcode SetupSslContext(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  // Replace whatever store libcurl prepared: the compiled-in roots are the only trust.
  SSL_CTX_set1_cert_store(ctx, static_cast<X509_STORE*>(user));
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

// Per-attempt state filled by libcurl's callbacks.
struct Client::Attempt {
  std::string body;
  bool headers_done = false;  // the final reply's header has been read completely
  bool has_location = false;
  long status = 0;
  std::array<char, CURL_ERROR_SIZE> error{};

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
    auto* a = static_cast<Attempt*>(self);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      a->headers_done = false;
      a->has_location = false;
      a->status = 0;
      if (std::size_t sp = line.find(' '); sp != std::string_view::npos) {
        for (std::size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
          a->status = a->status * 10 + (line[i] - '0');
        }
      }
    } else if (line == "\r\n" || line == "\n") {
      if (a->status >= 200) a->headers_done = true;  // 1xx replies are followed by another
    } else if (line.size() > 9 && CanonicalHeaderKey(line.substr(0, 9)) == "Location:") {
      a->has_location = true;
    }
    return size * n;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self) {
    static_cast<Attempt*>(self)->body.append(data, size * n);
    return size * n;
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
  curl_.reset(curl_easy_init());
  CURL* h = curl_.get();
  if (h == nullptr) return;  // every request then fails with a clear error
  // Trust only the compiled-in roots; never a CA file or directory of the system.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &SetupSslContext);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, roots_.get());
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
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by Do()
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
  const std::string op = std::string(method_op) + " \"" + request.url + "\": ";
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
  // A field given as "Name:" would suppress libcurl's own; the defaults it would add are all
  // overridden by our list (Accept, User-Agent, Content-Type, Content-Length, Accept-Encoding).
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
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
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, add_gzip ? "gzip" : nullptr);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, a.error.data());

  CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc == CURLE_OK) return Response{a.status, std::move(a.body)};

  std::string cause = a.error[0] != '\0' ? a.error.data() : curl_easy_strerror(rc);
  if (rc == CURLE_PEER_FAILED_VERIFICATION) cause = VerificationCause(h, cause);
  if (a.headers_done) {
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      cause += " (client time limit or cancellation struck while reading body)";
    }
    return Error{"reading body: " + cause};
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) cause += " (client time limit exceeded while awaiting headers)";
  return Error{op + cause};
}

Result<Response> Client::Do(const Request& first) {
  if (!curl_) return Error{MethodOp(first.method) + " \"" + first.url + "\": no transport"};
  const Clock::time_point deadline = Clock::now() + time_limit_;
  const std::string op = MethodOp(first.method);
  Request request = first;
  constexpr int kMaxRequests = 10;
  for (int sent = 1;; ++sent) {
    Attempt a;
    Result<Response> r = Perform(request, op, deadline, a);
    if (!r.has_value() || !IsRedirect(r.value().status) || !a.has_location) return r;
    char* target = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr) {
      return Error{op + " \"" + request.url + "\": failed to follow redirect: bad Location field"};
    }
    request.url = target;
    if (sent == kMaxRequests) {
      return Error{op + " \"" + request.url + "\": stopped after 10 redirects"};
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
}

}  // namespace fxq::quotes
