#include "quotes/init.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <mutex>

namespace fxq::quotes {

void InitNetworkLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A configuration file on the device must not change protocols, ciphers or trust.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace fxq::quotes
