#ifndef FXQ_QUOTES_TRUST_STORE_H_
#define FXQ_QUOTES_TRUST_STORE_H_

#include <cstddef>
#include <string_view>

#include "base/handles.h"

namespace fxq::quotes {

struct TrustStore {
  StorePtr store;
  std::size_t count = 0;  // certificates added
};

// Builds a root pool from PEM text: only "CERTIFICATE" blocks without header fields, blocks that
// do not parse skipped silently, each certificate once (by SHA-224 of its DER). Never fails; an
// empty pool still replaces the system's, so nothing verifies then.
TrustStore BuildTrustStore(std::string_view pem);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_TRUST_STORE_H_
