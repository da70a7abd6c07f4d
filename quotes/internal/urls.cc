#include "quotes/internal/urls.h"

#include "base/handles.h"
#include "base/texts.h"

namespace fxq::quotes::internal {

std::string WireUrl(const std::string& url) {
  UrlPtr u{curl_url()};
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  for (CURLUPart part :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    curl_url_set(u.get(), part, nullptr, 0);
  }
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) return url;
  return CurlTextPtr(out).get();
}

// The URL as messages show it: a password in it (a redirect may carry one) is masked, since the
// error line may end up in logs. Any other URL is shown exactly as given.
std::string ShownUrl(const std::string& url) {
  UrlPtr u{curl_url()};
  char* password = nullptr;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_PASSWORD, &password, 0) != CURLUE_OK) {
    return url;
  }
  const CurlTextPtr has_password{password};  // only whether there is one matters
  char* out = nullptr;
  if (curl_url_set(u.get(), CURLUPART_PASSWORD, "***", 0) != CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) {
    return std::string(texts::kUrlWithPassword);
  }
  return CurlTextPtr(out).get();
}

}  // namespace fxq::quotes::internal
