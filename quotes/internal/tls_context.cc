#include "quotes/internal/tls_context.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "base/handles.h"
#include "base/texts.h"

namespace fxq::quotes::internal {
namespace {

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
  auto* tls = static_cast<TlsState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TlsStateIndex()));
  if (tls != nullptr && tls->close_notify != nullptr) *tls->close_notify = true;
}

// A TLS 1.2 server's HelloRequest. The library refuses the renegotiation (SSL_OP_NO_RENEGOTIATION)
// with a warning and would read on; the request is noted so that the exchange ends instead.
void OnTlsMessage(int write_p, int version, int content_type, const void* buf, std::size_t len,
                  SSL* ssl, void*) {
  if (write_p != 0 || version == TLS1_3_VERSION || content_type != SSL3_RT_HANDSHAKE || len < 1 ||
      *static_cast<const unsigned char*>(buf) != SSL3_MT_HELLO_REQUEST) {
    return;
  }
  auto* tls = static_cast<TlsState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TlsStateIndex()));
  if (tls != nullptr && tls->renegotiation != nullptr) *tls->renegotiation = true;
}

// Key-exchange groups in order of preference. The hybrid post-quantum group comes first;
// OpenSSL before 3.5 does not know it and rejects the whole list, so the classical list is
// the fallback rather than an error.
constexpr const char* kGroupsHybrid = "*X25519MLKEM768:*X25519:P-256:P-384:P-521";
constexpr const char* kGroupsClassical = "X25519:P-256:P-384:P-521";

// TLS 1.2 suites: a key exchange over those groups only (ECDHE; no static RSA, no finite-field
// DHE whose group the server picks), RSA or ECDSA signatures. The AEAD ciphers come first, then
// the four AES-CBC suites that browsers still offer, in their order. CBC stays for servers that
// never gained AES-GCM; OpenSSL's CBC record code is constant-time, and encrypt-then-MAC (offered
// by default) is used wherever the server agrees to it. No 3DES, RC4, NULL, export or anonymous
// suite. TLS 1.3 keeps the library's suites.
constexpr const char* kTls12Suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:"
    "ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES256-SHA";

// A certificate names its hosts in subjectAltName only: a leaf without a DNS or IP entry there is
// valid for no host, whatever its Common Name says (libcurl would fall back to the Common Name).
int VerifyPeer(int preverified, X509_STORE_CTX* store) {
  if (preverified != 1 || X509_STORE_CTX_get_error_depth(store) != 0) return preverified;
  X509* leaf = X509_STORE_CTX_get_current_cert(store);
  const GeneralNamesPtr names{
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr))};
  bool has_host_name = false;
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const int type = sk_GENERAL_NAME_value(names.get(), i)->type;
    has_host_name = has_host_name || type == GEN_DNS || type == GEN_IPADD;
  }
  if (has_host_name) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

}  // namespace

CURLcode SetupSslContext(CURL*, void* ssl_ctx, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  auto* tls = static_cast<TlsState*>(user);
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
  if (SSL_CTX_set_cipher_list(ctx, kTls12Suites) != 1) return CURLE_SSL_CIPHER;
  // A read ends after each post-handshake message (TLS 1.3 key updates and tickets) instead of
  // going on to the next one: libcurl regains control between them and checks its time limit,
  // which a server sending them without end would otherwise keep it from ever doing.
  SSL_CTX_clear_mode(ctx, SSL_MODE_AUTO_RETRY);
  // The connection's record buffers are kept until it ends (about 34 KB): releasing them after
  // each record, as libcurl asks, costs a fresh allocation (a mapping, with this C library) for
  // every record that follows.
  SSL_CTX_clear_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_msg_callback(ctx, &OnTlsMessage);
  return CURLE_OK;
}

std::string VerificationCause(CURL* h, const std::string& detail) {
  long verify = X509_V_OK;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
  std::string_view reason;
  switch (verify) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      reason = texts::kUnknownAuthority;
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      reason = texts::kNotValidNow;
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      reason = texts::kWrongHost;
      break;
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
      // A handshake whose chain verified: libcurl then checks the host name itself, and only
      // after that replaces the "unspecified" it starts every connection with by the chain's
      // result. Refused with that result still in place, the host name was the cause.
      reason = texts::kWrongHost;
      break;
    default:
      break;
  }
  std::string cause(texts::kTlsVerificationFailed);
  if (reason.empty()) return cause + detail;
  return cause + std::string(reason) + " (" + detail + ")";
}

}  // namespace fxq::quotes::internal
