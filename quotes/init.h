#ifndef FXQ_QUOTES_INIT_H_
#define FXQ_QUOTES_INIT_H_

namespace fxq::quotes {

// Initialises OpenSSL (without its configuration file) and libcurl, once. Runs before the
// first use of either, so no later implicit initialisation can load openssl.cnf.
void InitNetworkLibraries();

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_INIT_H_
