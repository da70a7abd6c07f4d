#ifndef FXQ_QUOTES_HANDLES_H_
#define FXQ_QUOTES_HANDLES_H_

// One owning pointer type per C handle, so every early return frees what it took.

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <memory>

namespace fxq::quotes {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const noexcept {
    Free(p);
  }
};

using CurlPtr = std::unique_ptr<CURL, FreeWith<curl_easy_cleanup>>;
using UrlPtr = std::unique_ptr<CURLU, FreeWith<curl_url_cleanup>>;
using SlistPtr = std::unique_ptr<curl_slist, FreeWith<curl_slist_free_all>>;
using StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE_free>>;
using BioPtr = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_HANDLES_H_
