#ifndef FXQ_QUOTES_INTERNAL_REDIRECTS_H_
#define FXQ_QUOTES_INTERNAL_REDIRECTS_H_

// The redirect policy, whole: which replies are followed, where to, how the follow-up request
// changes, and how many requests an exchange may send.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quotes/header.h"

namespace fxq::quotes::internal {

// The first request and up to nine follow-ups.
inline constexpr int kMaxRequests = 10;

// A reply with one of these statuses and a non-empty Location is followed.
bool FollowsRedirect(long status, const std::optional<std::string>& location);

// The next URL of a redirect from `from`, or the cause that ends the exchange. Only HTTPS with a
// host is followed: the compiled-in roots are the only trust, a plain-text hop would bypass
// them, and an https URL without a host names no server to verify.
Result<std::string> RedirectTarget(const std::string& from, std::string_view location);

// The follow-up of a reply with `status`: after 301, 302 and 303 a body-less GET without the
// fields that describe a body; after 307 and 308 the same method. Other fields are kept.
void PrepareFollowUp(long status, std::string& method, Header& header);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_REDIRECTS_H_
