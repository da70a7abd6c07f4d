#ifndef FXQ_QUOTES_INTERNAL_TLS_CONTEXT_H_
#define FXQ_QUOTES_INTERNAL_TLS_CONTEXT_H_

// The TLS side of the transport: each connection's context (the compiled-in roots as the only
// trust, TLS 1.2 to 1.3, the key-exchange groups and TLS 1.2 suites, host names from
// subjectAltName only, no key log, no renegotiation) and the watch for the peer's close_notify
// and renegotiation requests.

#include <curl/curl.h>
#include <openssl/x509.h>

#include <string>

namespace fxq::quotes::internal {

// Shared between the client and the TLS callbacks of its connections.
struct TlsState {
  X509_STORE* roots = nullptr;
  bool* close_notify = nullptr;   // set when the peer's close_notify arrives; null between attempts
  bool* renegotiation = nullptr;  // set when the peer asks to renegotiate; null between attempts
};

// libcurl's CURLOPT_SSL_CTX_FUNCTION; `tls_state` is the client's TlsState.
CURLcode SetupSslContext(CURL* h, void* ssl_ctx, void* tls_state);

// Names the reason libcurl refused the server certificate (CURLE_PEER_FAILED_VERIFICATION),
// keeping its detail.
std::string VerificationCause(CURL* h, const std::string& detail);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_TLS_CONTEXT_H_
