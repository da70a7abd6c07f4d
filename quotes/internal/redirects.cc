#include "quotes/internal/redirects.h"

#include <algorithm>

#include "quotes/handles.h"
#include "quotes/internal/url_resolve.h"
#include "quotes/internal/urls.h"

namespace fxq::quotes::internal {
namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

bool FollowsRedirect(long status, const std::optional<std::string>& location) {
  const bool redirect =
      status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return redirect && location.has_value() && !location->empty();
}

// The decision is made on the resolved parts, not on a text that could reparse differently.
Result<std::string> RedirectTarget(const std::string& from, std::string_view location) {
  Result<ResolvedUrl> target = ResolveReference(from, location);
  if (!target) return Error{"failed to follow redirect: " + target.error().text};
  const ResolvedUrl& parts = target.value();
  std::string url = parts.Text();
  if (!EqualFold(parts.scheme, "https") || parts.Host().empty()) {
    return Error{"refusing redirect to non-HTTPS URL \"" + ShownUrl(url) + "\""};
  }
  UrlPtr u{curl_url()};
  if (!u) return Error{"out of memory"};
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Error{"failed to follow redirect: bad Location field"};
  }
  return url;
}

void PrepareFollowUp(long status, std::string& method, Header& header) {
  if (status != 301 && status != 302 && status != 303) return;
  if (method != "GET" && method != "HEAD") method = "GET";
  for (const char* name :
       {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
    header.Del(name);
  }
}

}  // namespace fxq::quotes::internal
