#ifndef FXQ_BASE_HANDLES_H_
#define FXQ_BASE_HANDLES_H_

// One owner per C handle the project takes (libcurl, OpenSSL, zlib, file descriptors), so every
// early return frees what it took. Header only: its target brings the libraries' includes, so
// a library that owns none of these handles does not depend on them.

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <zlib.h>

#include <memory>

#include "base/unique_fd.h"

namespace fxq {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};

// libcurl.
using CurlPtr = std::unique_ptr<CURL, FreeWith<curl_easy_cleanup>>;
using UrlPtr = std::unique_ptr<CURLU, FreeWith<curl_url_cleanup>>;
using SlistPtr = std::unique_ptr<curl_slist, FreeWith<curl_slist_free_all>>;
// A string libcurl allocated (curl_url_get and the like).
using CurlTextPtr = std::unique_ptr<char, FreeWith<curl_free>>;

// OpenSSL.
using StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, FreeWith<X509_STORE_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, FreeWith<X509_EXTENSION_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, FreeWith<BN_free>>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, FreeWith<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, FreeWith<SSL_free>>;
// Memory OpenSSL allocated (i2d_X509 with a null buffer and the like); OPENSSL_free is a macro.
struct OpenSslFree {
  void operator()(void* p) const noexcept { OPENSSL_free(p); }
};
using OpenSslBytesPtr = std::unique_ptr<unsigned char, OpenSslFree>;

// zlib: a stream set up by Init (inflateInit2, deflateInit2, ...) and ended by End once, and
// only when Init succeeded.
template <int (*End)(z_streamp)>
class ZStream {
 public:
  ZStream() = default;
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  ~ZStream() {
    if (ready_) End(&z_);
  }

  // Records the result of the Init call made on get(); true when it succeeded.
  bool Started(int init_result) { return ready_ = init_result == Z_OK; }
  bool ready() const { return ready_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ready_ = false;
};
using InflateStream = ZStream<inflateEnd>;
using DeflateStream = ZStream<deflateEnd>;

}  // namespace fxq

#endif  // FXQ_BASE_HANDLES_H_
