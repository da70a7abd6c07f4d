#ifndef FXQ_QUOTES_CLIENT_H_
#define FXQ_QUOTES_CLIENT_H_

// The program's only network client: HTTPS over HTTP/1.1 with one total time limit per
// exchange, trusting nothing but the root pool it is given.

#include <chrono>
#include <string>

#include "quotes/header.h"
#include "quotes/handles.h"
#include "quotes/result.h"
#include "quotes/trust_store.h"

namespace fxq::quotes {

inline constexpr std::chrono::milliseconds kTimeLimit{5000};

struct Request {
  std::string method;  // "POST", "GET", ...
  std::string url;     // absolute
  Header header;
};

struct Response {
  long status = 0;
  std::string body;  // decompressed when the client asked for gzip
};

// Checks the URL and builds a body-less request; the error is the URL parser's message.
Result<Request> NewRequest(std::string_view method, std::string_view url);

class Client {
 public:
  explicit Client(std::chrono::milliseconds time_limit = kTimeLimit) : time_limit_(time_limit) {}

  // Installs the TLS transport trusting exactly `roots`. Called once, before any request.
  void InstallTransport(TrustStore roots);

  // Sends the request, follows redirects and reads the whole body, all within the time limit.
  // Errors before the reply header read `Method "url": cause`; errors while reading the body
  // carry the cause alone.
  Result<Response> Do(const Request& request);

 private:
  struct Attempt;
  Result<Response> Perform(const Request& request, std::string_view method_op,
                           std::chrono::steady_clock::time_point deadline, Attempt& attempt);

  std::chrono::milliseconds time_limit_;
  StorePtr roots_;
  CurlPtr curl_;
};

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_CLIENT_H_
