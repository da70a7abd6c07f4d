#ifndef FXQ_QUOTES_TRUST_STORE_H_
#define FXQ_QUOTES_TRUST_STORE_H_

#include <cstddef>
#include <string_view>

#include "base/handles.h"
#include "quotes/root_table.h"

namespace fxq::quotes {

struct TrustStore {
  StorePtr store;
  std::size_t count = 0;  // certificates it holds
};

// A root pool over `roots`, which must outlive it (the program's table is static). A root is
// decoded only when a chain asks for its subject. Never fails; an empty pool still replaces the
// system's, so nothing verifies then.
TrustStore BuildTrustStore(RootTableView roots);

// The same from PEM text, read as ParseRootBundle reads it; the pool keeps the table.
TrustStore BuildTrustStore(std::string_view pem);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_TRUST_STORE_H_
