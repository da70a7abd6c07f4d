#ifndef FXQ_QUOTES_INTERNAL_URLS_H_
#define FXQ_QUOTES_INTERNAL_URLS_H_

// URLs as they go to the wire and as messages show them.

#include <string>

namespace fxq::quotes::internal {

// The URL as it goes to libcurl: without user name, password or fragment, so that credentials
// in a URL are never sent. A URL that does not parse is left for libcurl to report.
std::string WireUrl(const std::string& url);

// The URL as messages show it: a password in it (a redirect may carry one) is masked, since the
// error line may end up in logs. Any other URL is shown exactly as given.
std::string ShownUrl(const std::string& url);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_URLS_H_
