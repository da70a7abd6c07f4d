#ifndef FXQ_QUOTES_LATEST_H_
#define FXQ_QUOTES_LATEST_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "quotes/client.h"
#include "quotes/quote.h"

namespace fxq::quotes {

inline constexpr std::string_view kLatestPath = "/exchanges/ns/getLatest";

// Where the exchange goes and which website it claims to come from; fixed at build time.
struct Endpoints {
  std::string service_origin;  // "https://host[:port]", no trailing slash
  std::string website_origin;
};

// The browser-like header set of the latest-quotes request, in the order it is set.
Header LatestHeader(std::string_view website_origin);

// One POST without body to the service; the decoded quote list (possibly empty) or an error.
Result<QuoteList> GetLatest(Client& client, const Endpoints& endpoints);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_LATEST_H_
