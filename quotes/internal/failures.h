#ifndef FXQ_QUOTES_INTERNAL_FAILURES_H_
#define FXQ_QUOTES_INTERNAL_FAILURES_H_

// The forms of the client's errors, all made here. Before the reply header was read, an error
// names the method and the URL concerned (any password masked); afterwards, the cause stands
// alone after "reading body: ". The outer error keeps its cause's kind. The texts themselves
// are in base/texts.h.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace fxq::quotes::internal {

// "Post" for "POST": the method as the error names it.
std::string MethodOp(std::string_view method);

// `Method "url": cause`.
Error SendingFailed(std::string_view method_op, const std::string& url, Error cause);

// `reading body: cause`.
Error ReadingFailed(Error cause);

// What a libcurl failure is, for the caller: the time limit, the network, TLS, HTTP, ...
ErrorKind KindOf(CURLcode rc);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_FAILURES_H_
