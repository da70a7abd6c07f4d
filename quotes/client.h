#ifndef FXQ_QUOTES_CLIENT_H_
#define FXQ_QUOTES_CLIENT_H_

// The program's only network client: HTTPS over HTTP/1.1 with one total time limit per
// exchange, trusting nothing but the root pool it is given.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/handles.h"
#include "base/result.h"
#include "quotes/header.h"
#include "quotes/trust_store.h"

namespace fxq::quotes {

namespace internal {
struct TlsState;
struct ReplyReader;
}  // namespace internal

inline constexpr std::chrono::milliseconds kTimeLimit{5000};

// The largest body a reply may have, counted after decompression. The real reply is a few
// kilobytes; nothing larger is ever held in memory.
inline constexpr std::size_t kMaxBodySize = std::size_t{1} << 20;

struct Request {
  std::string method;  // "POST", "GET", ...
  std::string url;     // absolute
  Header header;
};

struct Response {
  long status = 0;
  std::string body;  // decompressed when the transport asked for gzip and the reply is gzip
};

// Checks the URL and builds a body-less request; the error is the URL parser's message.
Result<Request> NewRequest(std::string_view method, std::string_view url);

class Client {
 public:
  explicit Client(std::chrono::milliseconds time_limit = kTimeLimit) : time_limit_(time_limit) {}

  // Installs the TLS transport trusting exactly `roots`. Called once, before any request.
  void InstallTransport(TrustStore roots);

  // Sends the request, follows redirects (HTTPS only) and reads the whole body, all within the
  // time limit; the request is sent at most once per hop, never resent. Errors before the reply
  // header read `Method "url": cause`; errors while reading the body carry the cause alone
  // ("reading body: ..."), among them a body over kMaxBodySize and a gzip stream cut short. A
  // reply whose header could be read two ways is refused, not guessed at; one whose body length
  // is in doubt fails as a body that cannot be read.
  Result<Response> Do(const Request& request);

 private:
  Result<Response> Perform(const Request& request, std::string_view method_op,
                           std::chrono::steady_clock::time_point deadline,
                           internal::ReplyReader& reader);

  std::chrono::milliseconds time_limit_;
  Status transport_;  // why the transport could not be made as promised
  StorePtr roots_;
  std::shared_ptr<internal::TlsState> tls_;  // what the TLS callbacks see; declared before curl_,
                                             // whose connections may call back while closing
  CurlPtr curl_;
};

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_CLIENT_H_
