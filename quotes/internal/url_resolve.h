#ifndef FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_
#define FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_

// Redirect targets: a Location value resolved against the URL that was requested.

#include <string>
#include <string_view>

#include "quotes/result.h"

namespace fxq::quotes::internal {

// Resolves the reference `ref` against the absolute URL `base` as RFC 3986 says (dot segments
// removed). The fragment is dropped: it is never sent. Bytes that may not stand in a URL
// (controls, space, non-ASCII) are percent-encoded first. A reference whose scheme is not well
// formed is an error.
Result<std::string> ResolveReference(std::string_view base, std::string_view ref);

// The path with its "." and ".." segments removed.
std::string RemoveDotSegments(std::string_view path);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_
