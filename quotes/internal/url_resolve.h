#ifndef FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_
#define FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_

// Redirect targets: a Location value resolved against the URL that was requested.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace fxq::quotes::internal {

// A resolved target in its parts, so that decisions are made on the parts rather than on a text
// that may reparse differently.
struct ResolvedUrl {
  std::string scheme;
  std::optional<std::string> authority;  // absent: no "//" part at all
  std::string path;
  std::optional<std::string> query;

  // The host of the authority: without user information and port; empty when there is none.
  std::string_view Host() const;
  // The URL as text. A path starting with "//" without an authority is written "/.//...", so
  // that the text never reparses with a segment of the path as its host.
  std::string Text() const;
};

// Resolves the reference `ref` against the absolute URL `base` as RFC 3986 says (dot segments
// removed). The fragment is dropped: it is never sent. Bytes that may not stand in a URL
// (controls, space, non-ASCII) are percent-encoded first. A reference whose scheme is not well
// formed is an error.
Result<ResolvedUrl> ResolveReference(std::string_view base, std::string_view ref);

// The path with its "." and ".." segments removed.
std::string RemoveDotSegments(std::string_view path);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_URL_RESOLVE_H_
