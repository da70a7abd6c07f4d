#include "quotes/init.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <mutex>

namespace fxq::quotes {

void InitNetworkLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A configuration file on the device must not change protocols, ciphers or trust. Nothing
    // is torn down at exit: the process ending frees it all, and freeing the library's tables
    // one by one first costs a run about a tenth of its instructions.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
    // libcurl opens the file named by SSLKEYLOGFILE during its global set-up and writes every
    // connection's traffic secrets there; this program writes no file, so the variable goes
    // first. (The TLS set-up also clears the key-log callback of each connection.)
    unsetenv("SSLKEYLOGFILE");
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace fxq::quotes
