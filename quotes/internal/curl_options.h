#ifndef FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_
#define FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_

// Sets libcurl options, keeping the first one it refuses. Each option the client sets is a
// promise of the client (HTTPS only, no proxy, no reuse, the time limit, no decoding by
// libcurl, ...): a libcurl that does not take one must not be used as a weaker client.

#include <curl/curl.h>

#include <string>

#include "base/result.h"
#include "base/texts.h"

namespace fxq::quotes::internal {

class OptionSetter {
 public:
  explicit OptionSetter(CURL* h) : h_(h) {}

  // Sets `option` unless an earlier one was refused; `name` is the option as the fault names it.
  template <class T>
  void operator()(CURLoption option, const char* name, T value) {
    if (!status_.ok()) return;
    if (CURLcode rc = curl_easy_setopt(h_, option, value); rc != CURLE_OK) Refused(name, rc);
  }

  // Sets an option that only restricts a feature libcurl may be built without (proxies, .netrc):
  // a libcurl without the feature answers that the option is unknown, and then the promise
  // holds by itself. Any other refusal is kept as with operator().
  template <class T>
  void Restrict(CURLoption option, const char* name, T value) {
    if (!status_.ok()) return;
    CURLcode rc = curl_easy_setopt(h_, option, value);
    if (rc != CURLE_OK && rc != CURLE_UNKNOWN_OPTION && rc != CURLE_NOT_BUILT_IN) Refused(name, rc);
  }

  // Ok while every option was taken.
  const Status& status() const { return status_; }

 private:
  void Refused(const char* name, CURLcode rc) {
    status_ = Error(ErrorKind::kOther,
                    std::string(texts::kCurlRefused) + name + ": " + curl_easy_strerror(rc));
  }

  CURL* h_;
  Status status_;
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_
