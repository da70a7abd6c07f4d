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
#include <openssl/x509v3.h>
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

// A `T*` that `Free` releases.
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// libcurl.
using CurlPtr = Owned<CURL, curl_easy_cleanup>;
using UrlPtr = Owned<CURLU, curl_url_cleanup>;
using SlistPtr = Owned<curl_slist, curl_slist_free_all>;
// A string libcurl allocated (curl_url_get and the like).
using CurlTextPtr = Owned<char, curl_free>;

// OpenSSL.
using StorePtr = Owned<X509_STORE, X509_STORE_free>;
using StoreCtxPtr = Owned<X509_STORE_CTX, X509_STORE_CTX_free>;
using BioPtr = Owned<BIO, BIO_free_all>;
using X509Ptr = Owned<X509, X509_free>;
using ExtensionPtr = Owned<X509_EXTENSION, X509_EXTENSION_free>;
using GeneralNamesPtr = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using KeyPtr = Owned<EVP_PKEY, EVP_PKEY_free>;
using BignumPtr = Owned<BIGNUM, BN_free>;
using SslCtxPtr = Owned<SSL_CTX, SSL_CTX_free>;
using SslPtr = Owned<SSL, SSL_free>;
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
