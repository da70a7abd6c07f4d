/*
 * Decides whether a reply is followed, computes the next URL and adapts the request for it.
 * FollowsRedirect looks only at status and Location; RedirectTarget can still end the exchange
 * with an error.
 */
#include "quotes/internal/redirects.h"

#include "base/ascii.h"
#include "base/handles.h"
#include "base/texts.h"
#include "quotes/internal/url_resolve.h"
#include "quotes/internal/urls.h"

namespace fxq::quotes::internal {
bool FollowsRedirect(long status, const std::optional<std::string>& location) {
  const bool redirect =
      status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return redirect && location.has_value() && !location->empty();
}

// The decision is made on the resolved parts, not on a text that could reparse differently.
Result<std::string> RedirectTarget(const std::string& from, std::string_view location) {
  Result<ResolvedUrl> target = ResolveReference(from, location);
  if (!target) return Wrap(std::string(texts::kFailedToFollow), target.error());
  const ResolvedUrl& parts = target.value();
  std::string url = parts.Text();
  if (!ascii::EqualFold(parts.scheme, "https") || parts.Host().empty()) {
    return Error(ErrorKind::kHttp,
                 std::string(texts::kNonHttpsRedirect) + '"' + ShownUrl(url) + '"');
  }
  // This parse is only a check that libcurl accepts the text too. The handle is dropped and the
  // string built from the resolved parts is returned.
  UrlPtr u{curl_url()};
  if (!u) return Error(ErrorKind::kOutOfMemory, std::string(texts::kOutOfMemory));
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Error(ErrorKind::kHttp, std::string(texts::kFailedToFollow),
                 Error(ErrorKind::kHttp, std::string(texts::kBadLocation)));
  }
  return url;
}

// Changes both arguments in place. POST after 302 becomes GET and loses Content-Type, after 307 it
// keeps both, and HEAD stays HEAD. Content-Length needs no removal here because WireFieldLines
// never copies it from the header.
void PrepareFollowUp(long status, std::string& method, Header& header) {
  if (status != 301 && status != 302 && status != 303) return;
  if (method != "GET" && method != "HEAD") method = "GET";
  for (const char* name :
       {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
    header.Del(name);
  }
}

}  // namespace fxq::quotes::internal
