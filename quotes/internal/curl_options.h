#ifndef FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_
#define FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_

// Sets libcurl options, keeping the first one it refuses. Each option the client sets is a
// promise of the client (HTTPS only, no proxy, no reuse, the time limit, no decoding by
// libcurl, ...): a libcurl that does not take one must not be used as a weaker client.

#include <curl/curl.h>

#include <string>

namespace fxq::quotes::internal {

class OptionSetter {
 public:
  explicit OptionSetter(CURL* h) : h_(h) {}

  // Sets `option` unless an earlier one was refused; `name` is the option as the fault names it.
  template <class T>
  void operator()(CURLoption option, const char* name, T value) {
    if (!fault_.empty()) return;
    if (CURLcode rc = curl_easy_setopt(h_, option, value); rc != CURLE_OK) {
      fault_ = std::string("libcurl refused ") + name + ": " + curl_easy_strerror(rc);
    }
  }

  // Sets an option that only restricts a feature libcurl may be built without (proxies, .netrc):
  // a libcurl without the feature answers that the option is unknown, and then the promise
  // holds by itself. Any other refusal is kept as with operator().
  template <class T>
  void Restrict(CURLoption option, const char* name, T value) {
    if (!fault_.empty()) return;
    CURLcode rc = curl_easy_setopt(h_, option, value);
    if (rc != CURLE_OK && rc != CURLE_UNKNOWN_OPTION && rc != CURLE_NOT_BUILT_IN) {
      fault_ = std::string("libcurl refused ") + name + ": " + curl_easy_strerror(rc);
    }
  }

  // Empty while every option was taken.
  const std::string& fault() const { return fault_; }

 private:
  CURL* h_;
  std::string fault_;
};

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_CURL_OPTIONS_H_
