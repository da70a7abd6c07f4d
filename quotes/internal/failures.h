#ifndef FXQ_QUOTES_INTERNAL_FAILURES_H_
#define FXQ_QUOTES_INTERNAL_FAILURES_H_

// The forms of the client's error texts, all made here. Before the reply header was read, an
// error names the method and the URL concerned (any password masked); afterwards, the cause
// stands alone after "reading body: ". Scripts and users read these texts.

#include <string>
#include <string_view>

#include "quotes/result.h"

namespace fxq::quotes::internal {

// The remarks that end a time-out cause, before and after the reply header.
inline constexpr std::string_view kAwaitingHeaders =
    " (client time limit exceeded while awaiting headers)";
inline constexpr std::string_view kReadingBody =
    " (client time limit or cancellation struck while reading body)";

// "Post" for "POST": the method as the error names it.
std::string MethodOp(std::string_view method);

// `Method "url": cause`.
Error SendingFailed(std::string_view method_op, const std::string& url, std::string_view cause);

// `reading body: cause`.
Error ReadingFailed(std::string_view cause);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_FAILURES_H_
